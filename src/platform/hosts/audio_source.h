// Where the audio input's samples come from: a file (libsndfile) or a capture device
// (PulseAudio). Mono, full scale +-1.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual int sampleRate() const = 0;
    // A file is read as fast as it is asked for; a device gives what has arrived.
    virtual bool isFile() const = 0;
    // Up to `max` samples; a file gives 0 at its end, a device 0 when nothing is waiting.
    virtual size_t read(float* out, size_t max) = 0;
    // After read() gave 0: a stream read ahead that has not ended yet, only has nothing new.
    virtual bool moreToCome() { return false; }
    // Samples waiting (a device); a file says how many remain.
    virtual size_t available() = 0;
    // Drops everything waiting (a device: the audio of a time nobody listened).
    virtual void discard(size_t count) = 0;
    // A device that stopped working says why, once it has.
    virtual bool failed(std::string* why) = 0;
    // For the operator: "rec.wav (WAV, 44100 Hz, 2 channels: the left one)".
    virtual std::string describe() const = 0;
};

// A file libsndfile reads, a named pipe, or standard input ("-"). `channel` counts from 1; 0 is
// the left one, and then `remark`, when given, tells of a silent left channel beside one that is
// not. With `readAhead` a stream is read in a thread of its own, so that a live one that pauses
// never holds up the caller: read() gives what has come, and moreToCome() says it may go on.
// On failure returns nullptr and the reason in `why` (naming the file).
std::unique_ptr<AudioSource> openAudioFile(const std::string& path, std::string* why, int channel = 0,
                                           std::string* remark = nullptr, bool readAhead = false);
// "the left one", "the right one", "channel 3" (from 1; 0 is the left one).
std::string channelName(int channel);

// A PulseAudio capture source ("default" for the server's default). Captures from now on, at
// `rate` Hz, its channels mixed to one, or only `channel` (from 1) of them; what the server has
// sent is taken in by available() and read(), in the caller's thread (one at a time).
// On failure returns nullptr and the reason in `why`.
std::unique_ptr<AudioSource> openAudioDevice(const std::string& device, int rate, std::string* why, int channel = 0);

// The capture sources PulseAudio offers: name and description. False (and why) without a server.
bool listAudioDevices(std::vector<std::pair<std::string, std::string>>* devices, std::string* why);
// The sound server's playback devices (sinks) the same way: their names and descriptions, so that
// --speaker-device=list names the devices as --audio-in=list does.
bool listPlaybackDevices(std::vector<std::pair<std::string, std::string>>* devices, std::string* why);

}  // namespace platform
