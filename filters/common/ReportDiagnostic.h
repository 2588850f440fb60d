// The one diagnostic channel of the filter classes: a short text ("CSplit - invalid m_K, m_N, or
// m_M") written to the debugger output with a line end. Never stops the caller.
#pragma once

// Longest text reported; longer texts are cut. The buffer adds the line end and the terminator.
constexpr int kDiagnosticMaxText = 197;

void ReportDiagnostic(const char* pszText);
