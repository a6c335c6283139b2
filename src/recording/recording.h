#pragma once

#include <string>
#include <vector>

namespace didah {

// Esc handler: offer to save, then to leave or carry on.
void exitDialog();
// Entries 1..textLogCount of textLog, one byte each: the text file's contents.
std::string textLogBytes();
// Writes textLog to rec.textFileName and empties it.
void writeTextFile();
// A full text log goes to DATI0.CW, DATI1.CW, ...
void autoSaveText();
// One file of the rescue save: its name, and why it could not be written (empty: written).
struct RescuedFile {
    std::string name;
    std::string error;
};
// The run ends without the exit dialogue: what the logs hold goes to the next pair of automatic
// names that no file uses yet (DATIn.CW for the text, DATIn.CWE for the elements); an empty log
// writes nothing. A log that was written is emptied.
std::vector<RescuedFile> saveUnsavedLogs();
// Mode 8: element-file reader and replay. Never returns.
[[noreturn]] void readElementFile();
// Ctrl+Alt+F9 on the CGA screen.
void screenDump();

}  // namespace didah
