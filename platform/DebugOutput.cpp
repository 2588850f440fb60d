#include "platform/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Asks the environment every time: diagnostics are rare, and a process that sets NORVIK_DEBUG
// after its first text still gets the rest.
void WriteToStderrWhenAsked(const char* pszText, void*) {
    if (std::getenv("NORVIK_DEBUG") != nullptr) {
        std::fputs(pszText, stderr);
    }
}

std::atomic<DebugOutputProc> g_pfnSink{WriteToStderrWhenAsked};
std::atomic<void*> g_pContext{nullptr};

}  // namespace

void OutputDebugStringA(const char* pszText) {
    if (pszText == nullptr) {
        return;
    }
    g_pfnSink.load()(pszText, g_pContext.load());
}

DebugOutputProc SetDebugOutputSink(DebugOutputProc pfnSink, void* pContext) {
    g_pContext.store(pContext);
    DebugOutputProc pfnOld = g_pfnSink.exchange(pfnSink ? pfnSink : WriteToStderrWhenAsked);
    return pfnOld == WriteToStderrWhenAsked ? nullptr : pfnOld;
}
