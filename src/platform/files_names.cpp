/*
 * Matches the program's file names against the current directory, ignoring the case of ASCII
 * letters. A lookup tries the exact spelling first and reads the directory only when that fails,
 * while the number search reads it once per call. Lookups do not check the name themselves, so
 * callers pass it through checkName or isUsableName first. No listing is kept between calls; the
 * only shared state is the count of reads.
 */
#include "platform/files_names.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "platform/machine.h"

namespace platform::files {

namespace {

// Bytes outside a-z pass unchanged whatever the locale, so accented letters must match exactly.
char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

size_t reads = 0;

// Calls `each` with the name of every entry of the current directory.
template <class Each>
void readDirectory(Each each) {
    ++reads;
    // An error ends the loop without a throw, so an unreadable directory looks like an empty one.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec))
        each(it->path().filename().string());
}

bool startsWithIgnoringCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && sameNameIgnoringCase(text.substr(0, start.size()), start);
}

}  // namespace

size_t directoryReads() { return reads; }

bool isUsableName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void checkName(std::string_view name) {
    if (!isUsableName(name))
        throw FileError("\"" + std::string(name) +
                        "\" is not the name of a file in the program's directory");
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

std::optional<std::string> findEntry(std::string_view name) {
    std::string exact(name);
    struct stat st;
    // lstat does not follow links, so a symbolic link to nothing still counts as an entry.
    if (::lstat(exact.c_str(), &st) == 0) return exact;
    std::optional<std::string> found;
    readDirectory([&](const std::string& entry) {
        // Directory order is arbitrary; keeping the smallest makes the choice stable: for
        // "data.txt", "DATA.TXT" wins over "Data.txt".
        if (sameNameIgnoringCase(entry, name) && (!found || entry < *found)) found = entry;
    });
    return found;
}

int firstFreeNumber(std::string_view prefix, const std::vector<std::string_view>& extensions, int first,
                    std::string* takenFirst) {
    // The numbers in use, as the program writes them: the digits without leading zeros.
    std::set<int> used;
    std::string firstTaken;
    readDirectory([&](const std::string& entry) {
        if (!startsWithIgnoringCase(entry, prefix)) return;
        const std::string_view rest = std::string_view(entry).substr(prefix.size());
        // Nine digits at most keep std::stoi within a 32-bit int.
        size_t digits = 0;
        while (digits < rest.size() && digits < 9 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        // "07" does not occupy 7, but a lone "0" counts.
        if (digits == 0 || (digits > 1 && rest[0] == '0')) return;
        const std::string_view extension = rest.substr(digits);
        for (std::string_view e : extensions) {
            if (sameNameIgnoringCase(extension, e)) {
                const int n = std::stoi(std::string(rest.substr(0, digits)));
                used.insert(n);
                if (n == first && (firstTaken.empty() || entry < firstTaken)) firstTaken = entry;
                return;
            }
        }
    });
    // With first 1 and 1, 2 and 4 used, this gives 3; nothing reserves the number.
    int n = first;
    while (used.count(n)) ++n;
    if (takenFirst) *takenFirst = firstTaken;
    return n;
}

std::string targetName(std::string_view name) {
    auto found = findEntry(name);
    return found ? *found : std::string(name);
}

}  // namespace platform::files
