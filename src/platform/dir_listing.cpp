/*
 * Builds a DOS-style directory listing from entries the caller supplies; it reads no disk itself.
 * Entries are filtered by wildcard, sorted, and formatted one per line, followed by totals for the
 * matching files. Matching and sorting use the full names, and only the displayed name is cut to 8
 * and 3 characters, so two different files can look alike in the listing.
 */
#include "platform/dir_listing.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace platform {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

struct Parts {
    std::string_view name, ext;
    bool hasDot = false;
};

// The parts are views into s, so its characters must outlive them. A leading dot gives an empty
// name: ".abc" splits into "" and "abc".
Parts splitAtLastDot(std::string_view s) {
    size_t dot = s.rfind('.');
    if (dot == std::string_view::npos) return {s, {}, false};
    return {s.substr(0, dot), s.substr(dot + 1), true};
}

// Uses up one pattern character per call and succeeds only if pattern and text end together. A '*'
// tries each possible length, shortest first: "*C" against "BC" fails with nothing skipped, then
// matches after skipping "B".
bool partMatches(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    char p = pattern.front();
    if (p == '*') {
        for (size_t skip = 0; skip <= text.size(); ++skip)
            if (partMatches(pattern.substr(1), text.substr(skip))) return true;
        return false;
    }
    if (p == '?') {
        // DOS lets a '?' stand for no character where the name is already used up.
        if (text.empty()) return partMatches(pattern.substr(1), text);
        return partMatches(pattern.substr(1), text.substr(1));
    }
    return !text.empty() && upper(p) == upper(text.front()) &&
           partMatches(pattern.substr(1), text.substr(1));
}

std::string format(const char* fmt, auto... args) {
    char line[128];
    std::snprintf(line, sizeof line, fmt, args...);
    return line;
}

}  // namespace

bool dosNameMatches(std::string_view pattern, std::string_view fileName) {
    Parts p = splitAtLastDot(pattern);
    Parts f = splitAtLastDot(fileName);
    // "README" therefore also finds README.TXT, while "README." has an empty extension pattern and
    // finds only names whose extension is empty.
    std::string_view extPattern = p.hasDot ? p.ext : std::string_view("*");
    return partMatches(p.name, f.name) && partMatches(extPattern, f.ext);
}

DosName dosName(std::string_view fileName) {
    Parts f = splitAtLastDot(fileName);
    return {upperText(f.name.substr(0, 8)), upperText(f.ext.substr(0, 3))};
}

std::vector<std::string> directoryListing(std::string_view pattern,
                                          std::vector<DirectoryEntry> entries,
                                          uint64_t freeBytes) {
    std::vector<std::string> lines = {" Volume in drive C has no label", " Directory of C:\\DIDAH",
                                      ""};
    std::erase_if(entries, [&](const DirectoryEntry& e) { return !dosNameMatches(pattern, e.name); });
    if (entries.empty()) {
        lines.push_back("File not found");
        return lines;
    }
    auto key = [](const DirectoryEntry& e) {
        Parts f = splitAtLastDot(e.name);
        // The stored name comes last to settle ties between names that differ only in case, which
        // keeps their order independent of the input order.
        return std::make_tuple(upperText(f.name), upperText(f.ext), e.name);
    };
    std::sort(entries.begin(), entries.end(),
              [&](const DirectoryEntry& a, const DirectoryEntry& b) { return key(a) < key(b); });
    uint64_t total = 0;
    for (const DirectoryEntry& e : entries) {
        DosName shown = dosName(e.name);
        // Hours 0 and 12 both show as 12, told apart by the 'a' or 'p' suffix; 13 shows as 1 with
        // 'p'.
        int hour12 = e.hour % 12 == 0 ? 12 : e.hour % 12;
        lines.push_back(format("%-8s %-3s %10llu %02d-%02d-%02d  %2d:%02d%c", shown.name.c_str(),
                               shown.ext.c_str(), static_cast<unsigned long long>(e.size), e.day,
                               e.month, e.year % 100, hour12, e.minute, e.hour < 12 ? 'a' : 'p'));
        total += e.size;
    }
    lines.push_back(format("%9zu file(s) %10llu bytes", entries.size(),
                           static_cast<unsigned long long>(total)));
    lines.push_back(format("%26llu bytes free", static_cast<unsigned long long>(freeBytes)));
    return lines;
}

}  // namespace platform
