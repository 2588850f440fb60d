/*
 * Routes close and wait through the handle, rejecting null; objects that do not override the wait
 * fail it.
 */
#include "platform/Handles.h"

DWORD CKernelObject::WaitFor(DWORD) {
    return WAIT_FAILED;
}

BOOL CloseHandle(HANDLE hObject) {
    if (hObject == nullptr) {
        return FALSE;
    }
    delete hObject;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    if (hHandle == nullptr) {
        return WAIT_FAILED;
    }
    return hHandle->WaitFor(dwMilliseconds);
}
