/*
 * Plays a built-in Morse test signal as the receiver's input. buildSimulation spells the words as
 * a string of P, L, S and N and expands it into one level per time unit in sim.simSlots; it has to
 * run before simulationSample, which reads those slots. Each call of simulationSample sets one
 * rx.rawSample, and the message repeats with a new unit length on each pass.
 */
#include "input/simulation.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "state/simulation_state.h"
#include "pc/pc_outputs.h"
#include "platform/machine.h"
#include "morse/morse_groups.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "state/transmitter_state.h"

namespace didah {

namespace {

struct SimWord {
    bool asElements;  // the characters are element strings rather than letters and digits
    std::initializer_list<std::string_view> characters;
    int pauses;  // S after the word; 0 means one N
};

// The test transmission.
const SimWord kWords[] = {
    {true, {"LPLPLLPL"}, 2},
    {false, {"C", "Q"}, 2},
    {false, {"D", "E"}, 2},
    {false, {"N", "0", "C", "A", "L", "L"}, 9},
    {false, {"7", "3"}, 2},
    {false, {"D", "A"}, 2},
    {false, {"O", "R", "V", "E", "L"}, 2},
    {false, {"N", "0", "C", "A", "L", "L"}, 4},
    {false, {"S", "A", "L", "V", "E", "N"}, 5},
    {true, {"PLPPP", "PPPLPL", "LLLP", "P", "PP"}, 21},
    {false, {"S", "H"}, 12},
    {true, {"PPPPP", "PLPPLP", "PPPPPPP", "LPLPLPPPPPL"}, 0},
};

std::string formMessage() {
    std::string message;
    for (const SimWord& word : kWords) {
        size_t left = word.characters.size();
        for (std::string_view character : word.characters) {
            message += word.asElements ? character : internationalElements(character[0]);
            // S goes only between characters; the last one is followed by the word's own pause.
            if (--left > 0) message += 'S';
        }
        if (word.pauses == 0) message += 'N';
        else message.append(static_cast<size_t>(word.pauses), 'S');
    }
    return message;
}

// last is the index of the slot filled last and moves before each write, so slot 0 is not written
// here. Levels that no longer fit in simSlots are dropped.
void appendSlots(int16_t& last, std::initializer_list<int16_t> levels) {
    for (int16_t level : levels) {
        if (last >= static_cast<int16_t>(sim.simSlots.size() - 1)) return;
        last = static_cast<int16_t>(last + 1);
        sim.simSlots[static_cast<size_t>(last)] = level;
    }
}

}  // namespace

void buildSimulation() {
    sim.simMessage = formMessage();
    int16_t last = 0;
    for (char letter : sim.simMessage) {
        switch (letter) {
            // P and L each end with a silent unit, so an S after them makes a gap of 1 + 2 = 3
            // units between characters. N takes as many slots as two S.
            case 'P': appendSlots(last, {1, 0}); break;
            case 'L': appendSlots(last, {1, 1, 1, 0}); break;
            case 'S': appendSlots(last, {0, 0}); break;
            case 'N': appendSlots(last, {0, 0, 0, 0}); break;
            default: break;
        }
    }
    // A carrier of 20 units, reported as too long, and a closing silence.
    for (int i = 0; i < 20; ++i) appendSlots(last, {1});
    for (int i = 0; i < 10; ++i) appendSlots(last, {0});
    sim.simLength = last;
    // Timer channel 2 at 1193182 / 1492 Hz (unless another pitch was chosen): the sidetone of
    // the whole program.
    programTimer2(static_cast<uint16_t>(tx.sidetoneDivisor));
}

void simulationSample() {
    sim.simTick = static_cast<int16_t>(sim.simTick + 1);
    // A slot's level is held for simUnit calls before the next one is read.
    if (sim.simTick >= sim.simUnit) {
        sim.simTick = 0;
        sim.simLevel = sim.simSlots[static_cast<size_t>(sim.simPos)];
        sim.simPos = static_cast<int16_t>(sim.simPos + 1);
        // Slot simLength has just been read when this holds; the next pass starts at slot 1.
        if (sim.simPos > sim.simLength) {
            sim.simPos = 1;
            // With a step of 1, a unit of 16 becomes 16 + 16 / 8 = 18 ticks. Going above 40 or
            // below 10 turns the step's sign, so the speed swings between the two.
            sim.simUnit = static_cast<int16_t>(sim.simUnit + (sim.simUnitStep * sim.simUnit) / 8);
            if (sim.simUnit > 40) sim.simUnitStep = static_cast<int16_t>(-sim.simUnitStep);
            if (sim.simUnit < 10) sim.simUnitStep = static_cast<int16_t>(-sim.simUnitStep);
            platform::printLine();
            platform::print(" L.U.SIM=");
            platform::printInt(sim.simUnit);
            platform::print(" ");
        }
    }
    rx.rawSample = sim.simLevel;
    // In the first half of the message, ticks 0, 7, 14 and so on of a slot get a value that
    // alternates between 1 and 0. simLevel stays as it was, so the next sample is undisturbed.
    if (sim.simPos > 4 && sim.simPos < sim.simLength / 2 && sim.simTick % 7 == 0) {
        sim.simNoise = sim.simNoise == 0 ? 1 : 0;
        rx.rawSample = sim.simNoise;
    }
    inputSidetone();
}

}  // namespace didah
