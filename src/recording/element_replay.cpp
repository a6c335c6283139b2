// Mode 8 replay: the recorded durations go tick by tick through the receiver.
#include <string>

#include "pc/pc_outputs.h"
#include "pc/saved_cursor.h"
#include "platform/machine.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "recording/dialogue_support.h"
#include "recording/element_reader.h"
#include "state/recording_state.h"
#include "state/program_state.h"
#include "transmitter/transmitter.h"

namespace didah {

namespace {

// A position of up to four digits fills columns 60 to 63 and the blanks go on from 64: 17 of them
// reach column 80 and wipe out the question that enterPosition put at column 70.
void showPosition(int trailingBlanks) {
    platform::locate(6, 60);
    platform::printUsing("####", {static_cast<int>(rec.replayPosition)});
    platform::print(std::string(static_cast<size_t>(trailingBlanks), ' '));
    platform::printLine();
}

void enterPosition(const char* prompt) {
    // No ticks run while the reply is awaited, so the speaker is shut first, or a tone begun by
    // the last tick could go on sounding.
    speakerGate(false);
    const SavedCursor saved;
    platform::locate(6, 70);
    const platform::StationPrompt english("Replay position: type the number of the element to go on from, then Enter");
    rec.replayPosition = platform::inputInteger(prompt);
    showPosition(17);
    // The position indexes fileElements, so it is held between 0 and elementsRead: with 120
    // values, -3 becomes 0 and 500 becomes 120.
    if (rec.replayPosition < 0) rec.replayPosition = 0;
    if (rec.replayPosition > rec.elementsRead) rec.replayPosition = rec.elementsRead;
    saved.restore();
    platform::printLine();
}

void pauseReplay() {
    speakerGate(false);
    const SavedCursor saved;
    showPosition(16);
    saved.restore();
    const platform::StationPrompt prompt("Replay paused at the position shown: P = type a new position, any other "
                                         "key goes on");
    if (isKey(platform::waitKey(), 'P')) enterPosition("Pos");
}

// Bounds the silence that closes the last character (10 s at the live tick rate).
constexpr int kMaxClosingTicks = 2000;

// All replayed time passes through here, which keeps segments, decoding and sidetone in step tick
// for tick.
void replayTick(int16_t level) {
    rx.rawSample = level;
    if (rec.segmentsMode == 1) segmentStep(level);
    receiveStep();
    inputSidetone();
}

// One element: |v| + 1 ticks at its level. Counted in 32 bits, since -32768 has no 16-bit
// magnitude and 32767 + 1 does not fit either.
void replayElement(int16_t value) {
    const int16_t level = value > 0 ? 1 : 0;
    // 12 gives 13 ticks of mark, -5 gives 6 of silence, and a 0, such as the filter leaves behind,
    // gives a single silent tick.
    const int32_t ticks = (value > 0 ? int32_t{value} : -int32_t{value}) + 1;
    for (int32_t t = 0; t < ticks; ++t) replayTick(level);
}

// A file ends with its last mark: the gap after it was never logged. The end position therefore
// goes on in silence until that character is decoded, or it would be lost on every pass.
void closeLastCharacter() {
    // Nothing is played when a character is already done, and the limit ends the loop if neither
    // flag ever rises.
    for (int t = 0; t < kMaxClosingTicks && rx.charDone == 0 && rx.syncState == 0; ++t)
        replayTick(0);
}

void startPass() {
    platform::clearScreen();
    recomputeReceiveThresholds();
    stopSendingAtRedraw();
    platform::locate(12, 1);
    rec.replayPosition = 0;
}

}  // namespace

// Draws on every second call only, so segmentLength counts pairs of ticks and is compared with the
// halved limits. A mark of 12, replayed as 13 ticks, gets 6 or 7 drawing steps: the first opens a
// new column with a pixel on the baseline, the others lengthen it by one each, marks on one side
// of the baseline and spaces on the other. An element of a single tick can fall on a skipped call
// and leave no trace.
void segmentStep(int16_t level) {
    rec.segmentPhase = rec.segmentPhase == 0 ? 1 : 0;
    if (rec.segmentPhase == 0) return;
    if (level == rec.segmentLevel) {
        rec.segmentLength = static_cast<int16_t>(rec.segmentLength + 1);
        // The one pixel left out marks where a space closes a character or a mark becomes a dash.
        if (level == 0) {
            if (rec.segmentLength != rx.charEndHalf)
                platform::pset(rec.segmentColumn, run.segBaseline + rec.segmentLength);
        } else if (rec.segmentLength != rx.dashLimitHalf) {
            platform::pset(rec.segmentColumn, run.segBaseline - rec.segmentLength);
        }
    } else {
        rec.segmentColumn = static_cast<int16_t>(rec.segmentColumn + 4);
        // Text cells are taken as 8 pixels wide, so the cursor follows the segment: pixel 324
        // gives column 40, while pixel 4 would give 0 and is raised to 1.
        platform::locate(20, rec.segmentColumn / 8 < 1 ? 1 : rec.segmentColumn / 8);
        // Counted from column 0, the 160th change of level gets here, at pixel 640.
        if (rec.segmentColumn > 639) {
            speakerGate(false);
            {
                const platform::StationPrompt prompt("The segments fill the screen: any key goes on");
                platform::waitKey();
            }
            rec.segmentColumn = 0;
            platform::clearScreen();
            drawTraceRuler();
            redrawStatusLine();
            // Characters decoded before the next segment go under the segments, not over row 1.
            platform::locate(20, 1);
        }
        rec.segmentLength = 0;
        platform::pset(rec.segmentColumn, run.segBaseline);
    }
    // Stored last, because the comparison above needs the level of the previous drawing step.
    rec.segmentLevel = level;
}

void replayElements() {
    platform::clearScreen();
    platform::printLine(" QUESTE FUNZIONI SONO ANCORA RUDIMENTALI:");
    platform::printLine(" Premere i tasti per eseguire i comandi corrispondenti:");
    platform::printLine(" SPAZIO: visualizza posizione e si ferma,");
    platform::printLine(" premi il tasto P  per richiedere una nuova posizione ,");
    platform::printLine(" introdurne il valore numerico seguito da RETURN");
    platform::printLine(" oppure premi un altro tasto per riprendere");
    platform::printLine(" Premere  U   per terminare e leggere un altro file");
    platform::printLine();
    // Cleared before the question, so that a choice made for an earlier file does not last.
    rec.segmentsMode = 0;
    platform::printLine(" Se vuoi visualizzazione a segmenti verticali premi S se no altro");
    platform::StationPrompt prompt("Replay: show the elements as vertical segments? S = yes, any other key = no",
                                   "The Y was taken as no: the key for yes is S (sì)");
    if (isKey(platform::waitKey(), 'S')) {
        rec.segmentsMode = 1;
        platform::printLine();
        platform::printLine(" Con la visualizzazione a segmenti verticali");
        platform::printLine(" A fine schermo premerai un tasto per continuare  ");
    }
    platform::printLine();
    platform::printLine("Ora premi un tasto per partire");
    prompt.change("Replay: any key starts it");
    platform::waitKey();
    startPass();
    prompt.change("Replay: Space pauses and shows the position, P asks for a position, U ends and reads another "
                  "file");

    for (;;) {
        const int16_t position = rec.replayPosition;
        // With 3 values, positions 0 to 2 replay them and position 3 is the closing silence;
        // moving on to 4 ends the pass. An empty file has the end position alone.
        if (position < rec.elementsRead) {
            replayElement(logs.fileElements[static_cast<size_t>(position)]);
        } else {
            replayElement(0);
            closeLastCharacter();
        }
        // Keys are looked at once between elements, so one pressed during a silence of 250 waits
        // until its 251 ticks are over.
        const std::string key = platform::inkey();
        if (isKey(key, 'P')) {
            enterPosition(" Pos.");
        } else if (isKey(key, 'U')) {
            speakerGate(false);
            return;
        } else if (key == " ") {
            pauseReplay();
        }
        rec.replayPosition = static_cast<int16_t>(rec.replayPosition + 1);
        if (rec.replayPosition > rec.elementsRead) {
            rec.replayPosition = 0;
            speakerGate(false);
            platform::locate(20, 1);
            platform::printLine("FINE LETTURA premere un tasto per tornare all'inizio");
            {
                const platform::StationPrompt end("End of the file: any key replays it from the start");
                platform::waitKey();
            }
            startPass();
        }
    }
}

}  // namespace didah
