/*
 * Checks that ReportDiagnostic writes its text followed by "\r\n" to the captured debug output and
 * cuts texts longer than kDiagnosticMaxText.
 */
#include "filters/common/ReportDiagnostic.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/DebugCaptureTest.h"

namespace {

using ReportDiagnosticTest = CDebugCaptureTest;

TEST_F(ReportDiagnosticTest, AppendsCarriageReturnAndLineFeed) {
    ReportDiagnostic("CAdapt - shouldn't init twice");
    EXPECT_EQ(m_captured, "CAdapt - shouldn't init twice\r\n");
}

TEST_F(ReportDiagnosticTest, CutsOverlongTextsAtTheLimit) {
    const std::string longText(500, 'x');
    ReportDiagnostic(longText.c_str());
    EXPECT_EQ(m_captured, std::string(kDiagnosticMaxText, 'x') + "\r\n");
}

}  // namespace
