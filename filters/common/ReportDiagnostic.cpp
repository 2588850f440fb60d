/*
 * Formats one diagnostic line and hands it to OutputDebugStringA.
 */
#include "filters/common/ReportDiagnostic.h"

#include <cstring>

#include "platform/DebugOutput.h"

void ReportDiagnostic(const char* pszText) {
    // Text, "\r\n" and the terminator.
    char szLine[kDiagnosticMaxText + 3];
    // A null text sends just the line end.
    std::size_t nLength = pszText ? std::strlen(pszText) : 0;
    // A 250-character text keeps 197 characters, filling the 200-byte buffer with the line end and
    // the terminator.
    if (nLength > static_cast<std::size_t>(kDiagnosticMaxText)) {
        nLength = kDiagnosticMaxText;
    }
    if (nLength > 0) {
        std::memcpy(szLine, pszText, nLength);
    }
    szLine[nLength] = '\r';
    szLine[nLength + 1] = '\n';
    szLine[nLength + 2] = '\0';
    OutputDebugStringA(szLine);
}
