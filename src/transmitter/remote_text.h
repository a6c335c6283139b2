// Text sent by other programs (the cwdaemon listener): a source of the transmit pass beside the
// line, the file and the keyboard. Each item is taken when the keyer is idle, so speed steps,
// pauses and answers fall exactly between the characters around them.
#pragma once

#include <cstdint>

namespace didah {

// Something is waiting in tx.remoteText.
bool remoteTextWaiting();
// The source step while remoteTextWaiting: sets tx.txChar to the next character once the queue
// and the keyer are idle, carrying out the speed steps and answers before it.
void remoteSource();
// The keyed speed nearest to `wpm` (4..60): the transmit unit at the pacing count in use.
int16_t unitForWpm(int wpm);
// The speed of a transmit unit, in whole WPM.
int wpmForUnit(int unit);
// Sets the transmit unit for `wpm` and remembers the speed asked for, for the steps after it.
void setRequestedWpm(int wpm);
// Cuts the keying short: the character being keyed ends at once and the key goes up now.
void cutKeyingShort();

}  // namespace didah
