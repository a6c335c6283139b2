/*
 * Lets the sources that include it share one front end pointer.
 */
#pragma once

#include "platform/runtime.h"

namespace platform::detail {
/* Only declared here; exactly one source file must define it. */
extern FrontEnd* frontEnd;
}
