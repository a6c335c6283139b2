#include "receiver/receiver_state.h"

namespace didah {
ReceiverState rx;
}  // namespace didah
