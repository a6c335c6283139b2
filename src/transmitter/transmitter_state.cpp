#include "transmitter/transmitter_state.h"

namespace didah {
TransmitterState tx;
}  // namespace didah
