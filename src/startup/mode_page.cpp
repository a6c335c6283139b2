#include <string>
#include <string_view>

#include "platform/machine.h"
#include "startup/beacon_file.h"
#include "state/program_state.h"
#include "startup/startup.h"
#include "state/transmitter_state.h"

namespace didah {

namespace {

constexpr std::string_view kModePage[] = {
    "",
    "BATTERE IL TASTO CORRISPONDENTE ALLE SEGUENTI SELEZIONI : ",
    "",
    "- 1 Ingresso da DSR della linea seriale",
    "    (il segnale deve essere una tensione alternata di frequenza audio).",
    "- 2 Ingresso da DSR tramite interfaccia alimentata da RTS e DTR.",
    "- 3 Lettura posizione tasto ALT della tastiera.",
    "- 4 Ingresso da pin 11 della porta parallela (std. TTL)",
    "     (il segnale deve essere una tensione continua ).",
    "- 5 Simulazione dei segnali ricevuti.",
    "- 6 RX TX con modem BAYCOM modificato per DIDAH.",
    "- 7 RX TX con modem BAYCOM modificato per DIDAH (logica complementata).",
    "- 8 Lettura degli elementi memorizzati nei file *.CWE.",
    "  ESC esci dal programma",
};

// Shows the page until one of the keys 1 to 8 is pressed; Esc leaves the program.
void chooseInputMode() {
    const platform::StationPrompt prompt(
        "Mode page, choose the input: 1 a tone on the serial port's DSR, 2 the same, powered by RTS/DTR, 3 Alt "
        "as straight key, 4 level on LPT pin 11, 5 simulated signal (try it), 6 BayCom modem, 7 BayCom inverted, "
        "8 replay .CWE; Esc quits");
    for (;;) {
        platform::clearScreen();
        for (const auto line : kModePage) platform::printLine(line);
        const std::string key = platform::waitKey();
        platform::print(key);
        const char first = key.empty() ? '\0' : key.front();
        if (first == 27) throw platform::ProgramExit{};
        // Extended keys start with code 0 and are refused like any other key.
        if (first >= '1' && first <= '8') {
            run.inputMode = first;
            return;
        }
        platform::printLine("  VALORE ERRATO     ");
    }
}

// The responder question, the beacon type and DIDAH.BCN. Returns false when DIDAH.BCN is
// missing: the routine then ends without its closing pause.
bool setUpAutomaticOperation() {
    platform::printLine();
    platform::printLine();
    platform::StationPrompt prompt("Responder (answers a call by itself): 1 = on, any other key = off");
    platform::print("Battere  1 per inserire RISPONDITORE, se no un tasto qualunque ");
    const std::string answer = platform::waitKey();
    platform::printLine(answer);
    if (answer == "1") tx.responderOn = 1;

    prompt.change("Beacon type, then Enter: 0 none, 1 CW and FM in turn, 2 FM, 3 CW");
    platform::print("Seleziona tipo  BEACON seguita da CR: 0= escluso, 1=cw+fm, 2=fm, 3=cw ");
    tx.beaconType = platform::inputInteger("");
    if (tx.beaconType <= 0) {
        prompt.change("No beacon: any key goes on");
        pressAnyKey();
        return true;
    }

    try {
        readBeaconFile();
    } catch (const platform::FileNotFound&) {
        // The beacon type stays as entered; with no lines the beacon has nothing to send.
        platform::printLine("ERRORE FILE INESISTENTE");
        run.fileTxActive = 0;
        return false;
    } catch (const platform::FileError& e) {
        // There but unreadable (no permission, a folder, a FIFO): as if it were missing, with
        // the reason, and no line half read is kept.
        for (auto& line : tx.beaconLines) line.clear();
        tx.beaconLineCount = 0;
        tx.beaconPeriod = 0;
        platform::printLine("ERRORE LETTURA FILE DIDAH.BCN");
        platform::notice(std::string(e.what()) + "; no beacon messages, as for a missing DIDAH.BCN");
        run.fileTxActive = 0;
        // The operator is told before the screen changes: this file is there and is wrong.
        prompt.change("DIDAH.BCN cannot be read (ERRORE LETTURA): the beacon has no messages; any key goes on");
        pressAnyKey();
        return false;
    }

    platform::printLine();
    platform::printLine("mumero righe messaggi lette " + platform::intText(tx.beaconLineCount - 1));
    platform::printLine();
    platform::printLine("periodicita' beacon minuti " + platform::intText(tx.beaconPeriod));
    for (int i = 1; i <= 9; ++i) platform::printLine(tx.beaconLines[i]);
    prompt.change("DIDAH.BCN read: the number of message lines, the period in minutes and the messages; any "
                  "key goes on");
    pressAnyKey();
    return true;
}

}  // namespace

void selectMode() {
    chooseInputMode();
    if (cfg.configValue[10] == "beacon" && run.inputMode != '8') {
        if (!setUpAutomaticOperation()) return;
    }
    platform::emptyPasses(20000);
    platform::clearScreen();
}

}  // namespace didah
