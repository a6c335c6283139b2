// What the machine is wired to outside the platform's own hosts: the sound card or PC speaker
// that plays the speaker, the audio input that gives the received signal; and the listings of
// the devices they take.
#pragma once

#include "launcher/run_settings.h"

namespace launcher {

// --speaker-device=list and --audio-in=list: the names, one a line. Returns the exit status.
int listSpeakerDevices();
int listAudioInputs();

// Where the tone goes: the host is bound in settings.machine and the speaker set to "auto", or
// the speaker set to "none" (said once when a sound was asked for and cannot be had). A sound
// device named by the operator is that device or silence, never another one.
void bindSpeaker(RunSettings& settings);

// --audio-in: binds the source in settings.machine. Returns the exit status when the run cannot
// go on (a file that cannot be used, a device in virtual time), or -1 to go on (a device that
// cannot be opened is said once and the line stays idle).
int bindAudioInput(RunSettings& settings);

// --cwdaemon, --rig, --key-audio: each binds its host in settings.machine. One that cannot be had
// is said once and the station runs on without it, as a port that cannot be opened.
void bindCwdaemonListener(RunSettings& settings);
// The rig is bound for the station program, or (forSpotsAlone) read for the skimmer's spots with
// no station program running: a rig that cannot be reached is said in the words of the one that
// goes on without it (both, with the skimmer beside the station).
void bindRig(RunSettings& settings, bool forSpotsAlone = false);
void bindKeyAudio(RunSettings& settings);
// --text-out (and a decoding run's plain text on standard output). Returns the exit status when
// the file cannot be written, or -1 to go on.
int bindTextOut(RunSettings& settings);

}  // namespace launcher
