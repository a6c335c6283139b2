// The skimmer (--skimmer): every keyed signal the audio input hears, decoded at once, one
// receiver core each at its own speed; the calls found in them spotted in the DX cluster's form
// on standard output and on the spots' port, and a view of the signals heard.
#pragma once

#include <string>

namespace didah {

struct SkimmerSettings {
    double dialKHz = 0;     // the frequency of 0 Hz in the audio (the dial in USB)
    bool dialFromRig = false;  // that frequency read from the bound rig instead (--rig)
    std::string ownCall;    // "" : the call sign of DIDAH.CFG
};

// The skimmer's own call: the call sign DIDAH.CFG gives (value 7), in capitals; "NOCALL" when
// there is no DIDAH.CFG or it gives none.
std::string skimmerCall();

// Runs until the audio ends. Returns the exit status.
int runSkimmer(const SkimmerSettings& settings);

}  // namespace didah
