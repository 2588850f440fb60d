// Suspends the calling thread for a number of milliseconds (0 gives up the rest of its time
// slice).
#pragma once

#include "platform/BaseTypes.h"

void Sleep(DWORD dwMilliseconds);
