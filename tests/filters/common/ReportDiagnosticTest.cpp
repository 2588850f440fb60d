#include "filters/common/ReportDiagnostic.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/DebugOutput.h"

namespace {

void Capture(const char* pszText, void* pContext) {
    *static_cast<std::string*>(pContext) += pszText;
}

class ReportDiagnosticTest : public testing::Test {
protected:
    void SetUp() override { SetDebugOutputSink(Capture, &m_captured); }
    void TearDown() override { SetDebugOutputSink(nullptr, nullptr); }
    std::string m_captured;
};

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
