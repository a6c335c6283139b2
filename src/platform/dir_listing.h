// The program's own "DIR pattern": which files match and how DOS lays the listing out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DirectoryEntry {
    std::string name;  // as stored on disk
    uint64_t size = 0;
    // Last modification, local time.
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0;
};

// DOS wildcard matching, ignoring the case of ASCII letters: pattern and name are each split at
// their last '.' into a name part and an extension, matched separately ('*' any run, '?' any one
// character or none at the end of a part). A pattern without a '.' stands for "pattern.*".
bool dosNameMatches(std::string_view pattern, std::string_view fileName);

// The name as DIR shows it: the part before the last '.' cut to 8 characters and the extension
// cut to 3, in capitals.
struct DosName {
    std::string name, ext;
};
DosName dosName(std::string_view fileName);

// The lines of the listing: the header, one line per matching entry (sorted by name, then
// extension), the totals and the free space; "File not found" when nothing matches.
std::vector<std::string> directoryListing(std::string_view pattern,
                                          std::vector<DirectoryEntry> entries,
                                          uint64_t freeBytes);

}  // namespace platform
