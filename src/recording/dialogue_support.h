// Small pieces the recording dialogues share.
#pragma once

#include <string>

namespace didah {

// The key is the letter `upper` in either case.
bool isKey(const std::string& key, char upper);
// The file-name question; blanks around the reply are dropped and an empty reply means "DATI".
std::string askFileName();
// The text cut to the 79 columns a row holds without its line end spilling into the next one.
std::string fitRow(std::string text);
// Tells the operator on `row` that `fileName` could not be written; `note` follows the name.
void showWriteError(int row, const std::string& fileName,
                    const std::string& note = " , DATI CONSERVATI ");

}  // namespace didah
