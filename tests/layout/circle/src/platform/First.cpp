// SPDX-License-Identifier: MIT
#include "platform/First.h"

#include "platform/Second.h"

// Calls Second, whose source includes this function's header in turn.
void First() { Second(); }
