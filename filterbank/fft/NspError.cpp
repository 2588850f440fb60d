// Process-wide error state of the FFT and vector routines.
#include "filterbank/fft/NspError.h"

#include <cstdio>
#include <cstdlib>

namespace {

int g_nLastStatus = NSP_StsOk;
int g_nErrorMode = NSP_ErrModeLeaf;
NspErrorHook g_pfnErrorHook = nspDefaultErrorHook;

}  // namespace

int nspGetLastStatus() {
    return g_nLastStatus;
}

int nspGetErrorMode() {
    return g_nErrorMode;
}

void nspSetErrorMode(int nMode) {
    g_nErrorMode = nMode;
}

NspErrorHook nspSetErrorHook(NspErrorHook pfnHook) {
    NspErrorHook pfnPrevious = g_pfnErrorHook;
    g_pfnErrorHook = pfnHook ? pfnHook : nspDefaultErrorHook;
    return pfnPrevious;
}

int nspDefaultErrorHook(int nStatus, const char*, const char*, const char*, int) {
    if (g_nErrorMode == NSP_ErrModeLeaf) {
        // The error may be reported from the filter worker while other threads still run, so
        // the process ends without running static destructors under them; what the program
        // already wrote is flushed first.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return nStatus;
}

int nspReportError(int nStatus, const char* pszRoutine, const char* pszMessage, const char* pszFile,
                   int nLine) {
    g_nLastStatus = nStatus;
    return g_pfnErrorHook(nStatus, pszRoutine, pszMessage, pszFile, nLine);
}
