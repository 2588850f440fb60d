// Events: a signalled / not-signalled state that threads wait on. An auto-reset event lets one
// wait through per signal and is not signalled again until the next SetEvent; a manual-reset
// event stays signalled until ResetEvent.
//
// SetEvent takes no lock and allocates nothing, so an audio device callback may signal an event.
#pragma once

#include "platform/BaseTypes.h"
#include "platform/Handles.h"

// A new unnamed event (names and security attributes are not supported: pass null for both).
// Returns null when a name is given or memory runs out.
HANDLE CreateEventA(void* pEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    const char* pszName);

// FALSE for a null handle or a handle that is not an event.
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
