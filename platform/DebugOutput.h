// Debugger output: a process-wide sink for diagnostic texts.
//
// By default a text goes to stderr when the environment variable NORVIK_DEBUG is set and nowhere
// otherwise. A caller (a test, a tool) can install its own sink to capture the texts.
#pragma once

// Receives every text written with OutputDebugStringA, unchanged.
typedef void (*DebugOutputProc)(const char* pszText, void* pContext);

// Writes a text to the current sink. A null text writes nothing.
void OutputDebugStringA(const char* pszText);

// Installs a sink (null restores the default) and returns the previous one. The context is passed
// back to the sink with every text. Install before the threads that write start.
DebugOutputProc SetDebugOutputSink(DebugOutputProc pfnSink, void* pContext);
