#include "startup/config_file.h"

#include <algorithm>
#include <memory>

#include "platform/machine.h"
#include "state/program_state.h"
#include "startup/startup.h"
#include "state/transmitter_state.h"

namespace didah {

bool isConfigValueLine(std::string_view line) { return !line.empty() && line.front() != '\''; }

std::string configValueFromLine(std::string_view line) {
    std::string value;
    // The last character of a line never belongs to the value.
    const size_t limit = line.empty() ? 0 : line.size() - 1;
    for (size_t i = 0; i < limit; ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\'') break;
        value.push_back(c == '@' ? ' ' : c);
    }
    return value;
}

int16_t parseDelayCount(std::string_view value) {
    int16_t count = 0;
    for (const char c : value) {
        const int digit = static_cast<unsigned char>(c) - 48;
        count = static_cast<int16_t>(count * 10 + digit);
    }
    return count;
}

void applyDefaults() {
    static constexpr std::string_view defaults[12] = {"", "", "1", "1", "1", "1", "0",
                                                      "", "", "", "", ""};
    for (int n = 2; n <= 11; ++n) cfg.configValue[n] = defaults[n];
}

void splitResponderTrigger() {
    const std::string& trigger = cfg.configValue[11];
    // responderChars has room for 20 characters and the empty entry that ends them; a longer
    // trigger is cut to its first 20 characters.
    const size_t length = std::min<size_t>(trigger.size(), kMaxResponderChars);
    for (auto& entry : cfg.responderChars) entry.clear();
    for (size_t i = 0; i < length; ++i) cfg.responderChars[i] = std::string(1, trigger[i]);
    cfg.responderLength = static_cast<int16_t>(length);
}

void deriveSettings() {
    ports.comBase = cfg.configValue[2] == "2" ? 0x2F8 : 0x3F8;
    ports.comLcrPort = static_cast<uint16_t>(ports.comBase + 3);
    ports.comMcrPort = static_cast<uint16_t>(ports.comBase + 4);
    ports.comMsrPort = static_cast<uint16_t>(ports.comBase + 6);
    ports.lptBase = cfg.configValue[3] == "2" ? 0x3BC : 0x378;
    ports.lptStatusPort = static_cast<uint16_t>(ports.lptBase + 1);
    cfg.sidetoneOff = cfg.configValue[4] == "1" ? 0 : 1;
    cfg.toneKeying = cfg.configValue[6] == "1" ? 1 : 0;
    cfg.callSign = cfg.configValue[7];
    cfg.opName = cfg.configValue[8];
    cfg.qth = cfg.configValue[9];
}

void buildPredefinedLines() {
    const std::string& call = cfg.callSign;
    cfg.predefinedLines[1] = " cq cq C cq de " + call + " " + call + " k@";
    cfg.predefinedLines[2] = "= name is " + cfg.opName + "  " + cfg.opName + "  =";
    cfg.predefinedLines[3] = "= qth is " + cfg.qth + "  " + cfg.qth + "  = ";
    cfg.predefinedLines[4] = call;
}

namespace {

enum class ConfigRead { Read, Missing, Unreadable };

// Reads the value lines into configValue1..11 and returns their count, up to one more than
// eleven: a twelfth value already decides the count check, so nothing after it is read.
int64_t readValueLines(platform::InputFile& file) {
    int64_t count = 0;
    while (count <= 11) {
        auto line = file.readLine(kSettingsLineKeep);
        if (!line) break;
        if (!isConfigValueLine(*line)) continue;
        ++count;
        if (count <= 11) cfg.configValue[count] = configValueFromLine(*line);
    }
    return count;
}

}  // namespace

void readConfiguration() {
    ConfigRead outcome = ConfigRead::Read;
    std::string reason;
    int64_t count = 0;
    run.openingConfig = 1;
    try {
        auto file = platform::openInput(kConfigFileName);
        // Cleared on every way out, so a later missing file is never taken for DIDAH.CFG.
        run.openingConfig = 0;
        count = readValueLines(*file);
    } catch (const platform::FileNotFound&) {
        outcome = ConfigRead::Missing;
    } catch (const platform::FileError& e) {
        // A file that is there but cannot be read (no permission, a folder, a FIFO, a disk
        // error) leaves the station as a missing one would, and says why.
        outcome = ConfigRead::Unreadable;
        reason = e.what();
    } catch (...) {
        run.openingConfig = 0;
        throw;
    }
    run.openingConfig = 0;

    if (outcome != ConfigRead::Read) {
        // Value 1 stays empty, so the calibration runs; the count check and the trigger split
        // are skipped.
        if (outcome == ConfigRead::Missing) {
            platform::printLine("NON TROVATO FILE DIDAH.CFG");
            platform::notice("DIDAH.CFG not found: defaults taken, the tick is calibrated");
        } else {
            platform::printLine("ERRORE LETTURA FILE DIDAH.CFG");
            platform::notice(reason + "; the defaults are taken, as for a missing DIDAH.CFG");
        }
        for (auto& value : cfg.configValue) value.clear();
        applyDefaults();
    } else {
        if (count == 11) {
            platform::printLine("TUTTI I DATI PRESENTI");
        } else {
            platform::printLine("NUMERO DATI DIVERSO DAL PREVISTO, ASSUMO I VALORI DI DEFAULT ");
            applyDefaults();
        }
        // The pacing count is said too, on standard error as well as the station line: a value cut
        // by the rule of the last character (300 read as 30) is otherwise found only by its speed.
        const std::string pacing = cfg.configValue[1].empty() ? "empty, the tick is calibrated"
                                                               : "\"" + cfg.configValue[1] + "\"";
        if (count == 11)
            platform::notice("DIDAH.CFG read: all 11 values, pacing count " + pacing);
        else
            platform::notice("DIDAH.CFG has " + std::to_string(count) +
                             " values, not 11: defaults taken for values 2 to 11, pacing count " + pacing);
        splitResponderTrigger();
    }

    cfg.delayCount = parseDelayCount(cfg.configValue[1]);
    deriveSettings();
    platform::portsInUse(ports.comBase, ports.lptBase);

    tx.txEchoColumn = 40;
    tx.txUnit = 20;
    tx.keyingDurations.fill(tx.txUnit);

    buildPredefinedLines();
    tx.txFileName = "DUMMY";
}

}  // namespace didah
