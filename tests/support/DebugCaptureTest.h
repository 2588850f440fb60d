// A test fixture that captures everything written to the debug output while a test runs, so the
// test can check the diagnostics of the code under test.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/DebugOutput.h"

class CDebugCaptureTest : public testing::Test {
protected:
    void SetUp() override { SetDebugOutputSink(Append, &m_captured); }
    void TearDown() override { SetDebugOutputSink(nullptr, nullptr); }

    std::string m_captured;

private:
    static void Append(const char* pszText, void* pContext) {
        *static_cast<std::string*>(pContext) += pszText;
    }
};
