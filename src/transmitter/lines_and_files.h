// Predefined and memorised lines (F7, F8) and the text file sent with Shift+F8.
#pragma once

namespace didah {

// F7: the line to memorise, typed on row 2.
void enterMemoLine();
// Shift+F7: the name of the file to send.
void enterTxFileName();
// F8: prepares the memorised line, or predefined line 1-4 when that digit follows within 1 s.
void chooseLine();
// Shift+F8: opens tx.txFileName for sending.
void startFileTransmission();
// Source step while a file is open: the next character when the queue is empty.
void fileSource();

}  // namespace didah
