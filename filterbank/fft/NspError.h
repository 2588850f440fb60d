// The library state of the FFT and vector routines: the last status, the error mode and the
// error hook that every failed check reports through. The state is process-wide and unlocked;
// only the filter worker thread reports errors.
#pragma once

// Statuses.
constexpr int NSP_StsOk = 0;
constexpr int NSP_StsNoMem = -4;   // "Out of memory"
constexpr int NSP_StsBadArg = -5;  // "Bad argument"

// Error modes: the default hook ends the process in mode 0 and returns the status otherwise.
constexpr int NSP_ErrModeLeaf = 0;
constexpr int NSP_ErrModeReturn = 1;

// Receives every failed check: status, routine ("nspcFft"), message ("order<0"), source file
// name ("nspffts.c") and line. Returns the status it was given (or ends the process).
typedef int (*NspErrorHook)(int nStatus, const char* pszRoutine, const char* pszMessage,
                            const char* pszFile, int nLine);

int nspGetLastStatus();
int nspGetErrorMode();
void nspSetErrorMode(int nMode);
// Installs a hook (null restores the default) and returns the previous one.
NspErrorHook nspSetErrorHook(NspErrorHook pfnHook);
// The default hook: in mode 0 ends the process with exit status 1, printing nothing.
int nspDefaultErrorHook(int nStatus, const char* pszRoutine, const char* pszMessage,
                        const char* pszFile, int nLine);

// Stores the status as the last status and calls the hook; returns what the hook returns.
int nspReportError(int nStatus, const char* pszRoutine, const char* pszMessage, const char* pszFile,
                   int nLine);
