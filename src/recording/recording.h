#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace didah {

// Esc handler: offer to save, then to leave or carry on.
void exitDialog();
// Entries 1..textLogCount of textLog, one byte each, then the entries kept beyond it while an
// automatic save failed: the text file's contents.
std::string textLogBytes();
// The text log and what was kept beyond it, emptied.
void emptyTextLog();
// Writes textLog to rec.textFileName and empties it.
void writeTextFile();
// A full text log goes to DATI0.CW, DATI1.CW, ... A number that a file from before this run
// holds (DATIn.CW or DATIn.CWE, whatever the case) is passed over, and the station line says
// so: nothing is replaced.
void autoSaveText();

// One file of the rescue save: its name, and why it could not be written (empty: written).
struct RescuedFile {
    std::string name;
    std::string error;
};
// A save made after the run was asked to end (the exit dialogue's or the automatic save under
// way when the signal came), to be said with the ending.
void noteSaveDuringEnding(const RescuedFile& file);
// The run ends without the exit dialogue: what the logs hold goes to the next pair of automatic
// names that no file uses yet (DATIn.CW for the text, DATIn.CWE for the elements), claimed so
// that another station ending at the same time takes other numbers; an empty log writes
// nothing. A log that was written is emptied; a file that could not be written leaves nothing.
std::vector<RescuedFile> saveUnsavedLogs();
// The whole save of such an ending: the logs in the station's folder, or, for what cannot be
// written there, in the user's state folder. `why` says what ended the run. Returns the line
// standard error gives ("" when nothing was to be saved or said); *allSaved is false when a
// log could not be saved anywhere.
std::string saveAtEnding(const std::string& why, bool* allSaved);
// Mode 8: element-file reader and replay. Never returns.
[[noreturn]] void readElementFile();
// Ctrl+Alt+F9 on the CGA screen.
void screenDump();

}  // namespace didah
