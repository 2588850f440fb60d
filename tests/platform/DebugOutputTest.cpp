/*
 * Checks that SetDebugOutputSink installs a callback and its context and returns the sink it
 * replaced. OutputDebugStringA hands each text to the current sink, and a null text adds nothing.
 * The default sink writes to stderr only when NORVIK_DEBUG is set.
 */
#include "platform/DebugOutput.h"

#include <string>

#include <gtest/gtest.h>

namespace {

void Capture(const char* pszText, void* pContext) {
    *static_cast<std::string*>(pContext) += pszText;
}

TEST(DebugOutput, CaptureSinkReceivesTextsUntilRestored) {
    std::string captured;
    EXPECT_EQ(SetDebugOutputSink(Capture, &captured), nullptr);
    OutputDebugStringA("first\r\n");
    OutputDebugStringA(nullptr);
    OutputDebugStringA("second");
    EXPECT_EQ(captured, "first\r\nsecond");

    // Passing a null sink goes back to the default, and the call returns Capture as the previous
    // sink.
    EXPECT_EQ(SetDebugOutputSink(nullptr, nullptr), Capture);
    OutputDebugStringA("not captured");
    EXPECT_EQ(captured, "first\r\nsecond");
}

TEST(DebugOutput, DefaultSinkWritesToStderrOnlyWhenAsked) {
    // Each case runs in a child of its own, so the environment change stays there.
    EXPECT_EXIT(
        {
            setenv("NORVIK_DEBUG", "1", 1);
            OutputDebugStringA("visible text");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "visible text");
    EXPECT_EXIT(
        {
            unsetenv("NORVIK_DEBUG");
            OutputDebugStringA("hidden text");
            std::fputs("done", stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^done$");
}

}  // namespace
