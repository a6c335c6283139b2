/*
 * Takes an element file from its name to its replay. readElementFile drives the dialogue: the
 * values are loaded into logs.fileElements, cleaned there if the operator wishes, perhaps saved
 * under a new name, then replayed, after which the next name is asked for. The steps share that
 * array and rec.elementsRead, which says how many of its values belong to the file, so loading has
 * to come before filtering, saving or replaying.
 */
#include "recording/element_reader.h"

#include <optional>
#include <string>

#include "platform/machine.h"
#include "recording/dialogue_support.h"
#include "recording/element_file.h"
#include "recording/recording.h"
#include "state/recording_state.h"
#include "state/program_state.h"

namespace didah {

namespace {

// Both the longest duration the filter lets through and the shortest silence that counts as long,
// so a silence already cut to -250 still passes the test for an isolated mark.
constexpr int16_t kClip = 250;

std::span<int16_t> fileValues() {
    return std::span<int16_t>(logs.fileElements.data(), static_cast<size_t>(rec.elementsRead));
}

}  // namespace

std::optional<std::string> loadElementFile(const std::string& name) {
    const std::string fileName = name + ".CWE";
    ElementReadResult read;
    // Set only while the file is being opened; both handlers lower it too, since an exception from
    // openInput skips the line after the call.
    run.openingElementFile = 1;
    try {
        auto file = platform::openInput(fileName);
        run.openingElementFile = 0;
        platform::print("lettura del file... attendi..");
        read = readElements(*file, std::span<int16_t>(logs.fileElements.data(), kFileElementsMax));
    } catch (const platform::FileNotFound&) {
        run.openingElementFile = 0;
        // The earlier file's values and elementsRead are untouched here, whereas a reading error
        // empties both.
        return "ERRORE FILE INESISTENTE";
    } catch (const platform::FileError& e) {
        run.openingElementFile = 0;
        // Nothing half read is replayed: the earlier file's values stay out of reach too.
        rec.elementsRead = 0;
        logs.fileElements.fill(0);
        platform::notice(e.what());
        return "ERRORE LETTURA FILE " + fileName;
    }

    // Nothing of an earlier, longer file may show through at the end position or after it.
    for (size_t i = read.count; i < logs.fileElements.size(); ++i) logs.fileElements[i] = 0;
    rec.elementsRead = static_cast<int16_t>(read.count);

    platform::print(" Elementi letti : ");
    platform::printZone();
    platform::printInt(rec.elementsRead);
    platform::printLine();
    // A reading stopped by a bad value still counts as loaded: the values before it are kept and
    // can be replayed.
    if (read.stop) platform::printLine(readStopMessage(*read.stop));
    return std::nullopt;
}

namespace {
}  // namespace

// One pass from left to right that works in place and leaves zeros where something was removed, so
// positions do not shift. In {5, -400, 3, -300, 20} the -400 becomes -250, the 3 is zeroed
// together with that space, and the -300 becomes -250. The result is {5, 0, 0, -250, 20}, with two
// shortened spaces and one removed disturbance.
FilterCounts cleanElements(std::span<int16_t> values) {
    FilterCounts counts;
    const size_t n = values.size();
    for (size_t j = 1; j < n; ++j) {
        int16_t& v = values[j];
        if (v < -kClip) {
            v = -kClip;
            ++counts.shortenedSpaces;
        }
        if (v > kClip) {
            v = kClip;
            ++counts.shortenedMarks;
        }
        // The next value is not clipped yet, hence a test for -250 or less instead of equality. A
        // mark in the last position sees 0 here and is kept.
        const int16_t next = j + 1 < n ? values[j + 1] : 0;
        if (v > 0 && values[j - 1] <= -kClip && next <= -kClip) {
            v = 0;
            values[j - 1] = 0;
            ++counts.removedDisturbances;
        }
    }
    return counts;
}

void filterDisturbances() {
    const FilterCounts counts = cleanElements(fileValues());
    rec.shortenedSpaces = counts.shortenedSpaces;
    rec.shortenedMarks = counts.shortenedMarks;
    rec.removedDisturbances = counts.removedDisturbances;
    const auto report = [](const char* before, int16_t count, const char* after) {
        if (count <= 0) return;
        platform::print(before);
        platform::printInt(count);
        platform::printLine(after);
    };
    report("accorciate ", rec.shortenedSpaces, " assenze di segnale");
    report("accorciate ", rec.shortenedMarks, " presenze di segnale");
    report("Eliminati  ", rec.removedDisturbances, " disturbi isolati");
}

bool saveFilteredElements() {
    platform::listDirectory("*.CWE");
    const platform::StationPrompt prompt(
        "Save the filtered elements: type the file name without .CWE, then Enter (Enter alone: DATI)");
    const std::string fileName = askFileName() + ".CWE";
    try {
        auto file = platform::openOutput(fileName);
        // The zeros left by the filter are not written, so positions in the saved file can be
        // lower than in memory.
        file->write(elementsText(fileValues()));
        file->commit();
        return true;
    } catch (const platform::FileError& e) {
        platform::notice(e.what());
    } catch (const platform::FileNotFound& e) {
        // A name inside a folder that does not exist.
        platform::notice(e.what());
    }
    showWriteError(platform::cursorRow(), fileName);
    platform::printLine();
    return false;
}

[[noreturn]] void readElementFile() {
    std::optional<std::string> lastFailure;
    for (;;) {
        platform::clearScreen();
        platform::listDirectory("*.CW*");
        // The reason the last name was refused stays in view while the next one is asked for.
        if (lastFailure) platform::printLine(fitRow(*lastFailure));
        platform::printLine("Lettura da file elementi precedentemente memorizzato.");
        platform::printLine();
        platform::StationPrompt prompt(
            "Input mode 8: type the name of the element file to replay, without .CWE, then Enter (Enter alone: "
            "DATI)");
        const std::string name = askFileName();
        platform::clearScreen();
        // Assigned on success too, as an empty value, so an old reason does not come back at the
        // next question.
        lastFailure = loadElementFile(name);
        if (lastFailure) continue;

        platform::printLine();
        platform::printLine(" Se vuoi filtrare i disturbi batti  S  , se no altro ");
        prompt.change("Filter the isolated disturbances out? S = yes, any other key = no",
                      "The Y was taken as no: the key for yes is S (sì)");
        platform::printLine();
        if (isKey(platform::waitKey(), 'S')) {
            filterDisturbances();
            for (;;) {
                platform::printLine();
                platform::printLine("Se vuoi salvare su file batti  S , se no altro ");
                prompt.change("Save the filtered elements to a file? S = yes, any other key = no",
                              "The Y was taken as no: the key for yes is S (sì)");
                // After a failed save the values stay as filtered and the question comes
                // again: another name, or on to the replay.
                if (!isKey(platform::waitKey(), 'S') || saveFilteredElements()) break;
            }
        }
        replayElements();
    }
}

}  // namespace didah
