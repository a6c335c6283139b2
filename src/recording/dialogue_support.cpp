#include "recording/dialogue_support.h"

#include <cstdint>

#include "platform/machine.h"

namespace didah {

bool isKey(const std::string& key, char upper) {
    return key.size() == 1 && (key[0] == upper || key[0] == upper + ('a' - 'A'));
}

std::string askFileName() {
    std::string name = platform::inputText(" DIGITA IL  NOME DEL  FILE SENZA ESTENSIONE ");
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return "DATI";
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

std::string fitRow(std::string text) {
    if (text.size() > 79) text.resize(79);
    return text;
}

void showWriteError(int row, const std::string& fileName, const std::string& note) {
    platform::locate(row, 1);
    // A whole row, so a longer message from before does not show through, and never more: a
    // long name would run over the rows below (the prompts, the listing).
    std::string message = " ERRORE SCRITTURA FILE " + fileName + note;
    message.resize(79, ' ');
    platform::print(message);
    platform::beep();
}

}  // namespace didah
