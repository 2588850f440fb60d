/*
 * Creates events on the heap, the pointer being the handle, and forwards set and reset to an event
 * once the handle is checked to be one.
 */
#include "platform/Events.h"

#include <new>

#include "platform/CEvent.h"

HANDLE CreateEventA(void* pEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    const char* pszName) {
    if (pEventAttributes != nullptr || pszName != nullptr) {
        return nullptr;
    }
    return new (std::nothrow) CEvent(bManualReset != FALSE, bInitialState != FALSE);
}

BOOL SetEvent(HANDLE hEvent) {
    // Null for a null handle or another kind of kernel object.
    CEvent* pEvent = dynamic_cast<CEvent*>(hEvent);
    if (pEvent == nullptr) {
        return FALSE;
    }
    pEvent->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
    CEvent* pEvent = dynamic_cast<CEvent*>(hEvent);
    if (pEvent == nullptr) {
        return FALSE;
    }
    pEvent->Reset();
    return TRUE;
}
