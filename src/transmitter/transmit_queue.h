// The transmit queue and its sources: a pending line, a text file, the keyboard.
#pragma once

namespace didah {

inline constexpr int kTxQueueSize = 201;

// Characters waiting in txQueue (0..200).
int txQueueWaiting();
// Takes text from one source into the queue: the pending line, else the file, else one key.
void sourceStep();
// Converts, filters, stores, echoes and records tx.txChar.
void enqueueChar();
// Starts the next character of the queue; false when the queue was empty.
bool dequeueStep();

}  // namespace didah
