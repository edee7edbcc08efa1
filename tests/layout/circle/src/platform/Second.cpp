// SPDX-License-Identifier: MIT
#include "platform/Second.h"

#include "platform/First.h"

// Calls First back, so each source includes the other's header.
void Second() { First(); }
