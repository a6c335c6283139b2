// How the program's file names meet the Linux directory: names are looked up in the current
// directory without regard to the case of ASCII letters, as DOS did.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

// Throws FileError for a name that cannot stand for a file of the current directory: empty,
// "." or "..", or holding a '/' or a NUL byte.
void checkName(std::string_view name);
bool isUsableName(std::string_view name);

bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// The entry of the current directory that `name` stands for: the name itself when it exists,
// otherwise the first (in byte order) whose name differs only in case; nullopt when none does.
std::optional<std::string> findEntry(std::string_view name);

// The existing entry for `name`, or `name` itself for a file still to be created.
std::string targetName(std::string_view name);

// The first number n >= first that no entry named PREFIX n EXTENSION uses, for any of the
// extensions and whatever the case of the letters: the directory is read once. *takenFirst, when
// given, is the entry that holds `first` (empty when none does).
int firstFreeNumber(std::string_view prefix, const std::vector<std::string_view>& extensions, int first,
                    std::string* takenFirst = nullptr);

// How many times the directory has been read through, for the tests of the names' search.
size_t directoryReads();

}  // namespace platform::files
