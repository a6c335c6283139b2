#include "platform/files_names.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/machine.h"

namespace platform::files {

namespace {

char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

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
    if (::lstat(exact.c_str(), &st) == 0) return exact;
    std::optional<std::string> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (sameNameIgnoringCase(entry, name) && (!found || entry < *found)) found = entry;
    }
    return found;
}

std::string targetName(std::string_view name) {
    auto found = findEntry(name);
    return found ? *found : std::string(name);
}

}  // namespace platform::files
