// The text log full with a character waiting to be stored: the receiver and the transmitter say
// so, the station decides what follows (the automatic save). Nothing happens until the station
// has said what it does; the character waiting is dropped either way.
#pragma once

namespace didah {

using TextLogFullAction = void (*)();
void whenTextLogFull(TextLogFullAction action);
void textLogFull();

}  // namespace didah
