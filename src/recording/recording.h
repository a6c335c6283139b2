#pragma once

#include <string>

namespace didah {

// Esc handler: offer to save, then to leave or carry on.
void exitDialog();
// Entries 1..textLogCount of textLog, one byte each: the text file's contents.
std::string textLogBytes();
// Writes textLog to rec.textFileName and empties it.
void writeTextFile();
// A full text log goes to DATI0.CW, DATI1.CW, ...
void autoSaveText();
// Mode 8: element-file reader and replay. Never returns.
[[noreturn]] void readElementFile();
// Ctrl+Alt+F9 on the CGA screen.
void screenDump();

}  // namespace didah
