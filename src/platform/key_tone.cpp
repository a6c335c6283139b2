#include "platform/hosts/key_audio.h"
#include "platform/time_base.h"

namespace platform {

// The machine's keyed-tone service: the key's changes, stamped with the wall time they happen at.

namespace {
std::unique_ptr<KeyAudio> boundKeyAudio;
bool keyDown = false;
}  // namespace

void detail::resetKeyAudio(std::unique_ptr<KeyAudio> out) {
    boundKeyAudio = std::move(out);
    keyDown = false;
}

void keyedTone(bool down) {
    if (!boundKeyAudio || down == keyDown) return;
    keyDown = down;
    // Machine time may be a little ahead of the wall clock; the edge is stamped at its moment.
    detail::catchUpWithWallClock();
    boundKeyAudio->setKey(down, detail::wallNowNs());
}

}  // namespace platform
