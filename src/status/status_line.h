// Row 1, the status line: the receive unit, the filter, the end of character, the text memory,
// the synchronisation and receive or transmit, drawn from the records.
#pragma once

namespace didah {

// Redraws row 1 and tells the station line the units in use and receive or transmit; the
// cursor stays where it was. Nothing else changes (the transmitter's redrawStatusLine adds what
// a redraw does to a transmission).
void drawStatusLine();
// Columns 1 to 22 alone, the receive unit and the filter length as drawStatusLine writes them,
// and the units to the station line: speed tracking moves them while the rest of row 1 stays as
// it was. The cursor stays where it was; a value too wide for its two columns, which pushes the
// rest of the line along, redraws the whole line instead.
void drawUnitFields();
// 42 blanks on row 1 from column 20.
void clearPromptArea();
// Tells the station line the units in use. The transmit entry changes the unit without a
// status-line redraw, so applyTxUnit reports as well as drawStatusLine.
void reportUnitsInUse();

}  // namespace didah
