// Handles of kernel objects (events today, threads and devices as they come): one base class that
// every such object derives from, a wait on it with a time limit, and CloseHandle, which destroys
// it.
#pragma once

#include "platform/BaseTypes.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// A kernel object. The handle is the object; CloseHandle deletes it.
class CKernelObject {
public:
    virtual ~CKernelObject() = default;
    // Waits until the object is signalled or dwMilliseconds pass (INFINITE: no limit). Objects
    // that cannot be waited on answer WAIT_FAILED.
    virtual DWORD WaitFor(DWORD dwMilliseconds);
};

typedef CKernelObject* HANDLE;

// Destroys the object. FALSE for a null handle.
BOOL CloseHandle(HANDLE hObject);

// WAIT_OBJECT_0 once the object is signalled, WAIT_TIMEOUT when the time passes first,
// WAIT_FAILED for a null handle or an object that cannot be waited on.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
