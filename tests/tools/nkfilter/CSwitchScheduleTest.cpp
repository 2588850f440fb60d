/*
 * Checks CSwitchSchedule, which turns texts of the form time:function=on|off into timed changes of
 * the zoomcone and hushline switches. Add parses one text, and on refusal fills the error string.
 * Pending lists the changes not yet applied. ApplyBefore applies the changes that fall before a
 * given frame at a given rate, writing the two switch values through its pointers. StatePerBlock
 * calls ApplyBefore once per 1024-frame block, which shows the block in which each change takes
 * effect.
 */
#include "tools/nkfilter/CSwitchSchedule.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filters/FilterSetting.h"

namespace {

constexpr int kRate = 11025;

TEST(CSwitchScheduleTest, ReadsGoodTexts) {
    struct Case {
        std::string sText;
        double dSeconds;
        int nSelector;
        int nValue;
    };
    // Function names and on/off are read without regard to case, and the time may use an exponent
    // or start with a point. On becomes 1 and off becomes 0.
    for (const Case& c : {
             Case{"1.0:zoomcone=on", 1.0, FilterSetting::kZoomcone, 1},
             Case{"0:hushline=off", 0.0, FilterSetting::kHushline, 0},
             Case{"12.5:ZoomCone=OFF", 12.5, FilterSetting::kZoomcone, 0},
             Case{"3:HUSHLINE=On", 3.0, FilterSetting::kHushline, 1},
             Case{"1e1:zoomcone=on", 10.0, FilterSetting::kZoomcone, 1},
             Case{".25:hushline=on", 0.25, FilterSetting::kHushline, 1},
         }) {
        CSwitchSchedule schedule;
        std::string sError;
        ASSERT_TRUE(schedule.Add(c.sText, &sError)) << c.sText << ": " << sError;
        const std::vector<SwitchChange> pending = schedule.Pending();
        ASSERT_EQ(pending.size(), 1u) << c.sText;
        EXPECT_DOUBLE_EQ(pending[0].dSeconds, c.dSeconds) << c.sText;
        EXPECT_EQ(pending[0].nSelector, c.nSelector) << c.sText;
        EXPECT_EQ(pending[0].nValue, c.nValue) << c.sText;
    }
}

TEST(CSwitchScheduleTest, RefusesBadTextsSayingWhichAndAddsNothing) {
    // Each text lacks a part, has an extra one, or has a time that is negative,
    // unitless-violating, comma-decimal, infinite or not a number, an unknown function, or a value
    // other than on/off.
    for (const std::string sText : {
             "",
             "1.0",
             "1.0:zoomcone",
             "zoomcone=on",
             ":zoomcone=on",
             "1.0:=on",
             "1.0:zoomcone=",
             "-1:zoomcone=on",
             "abc:zoomcone=on",
             "1.0s:zoomcone=on",
             "1,5:zoomcone=on",
             "inf:zoomcone=on",
             "nan:hushline=on",
             "1.0:beam=on",
             "1.0:zoomcone=yes",
             "1.0:zoomcone=on=off",
             "1.0:zoomcone:on",
         }) {
        CSwitchSchedule schedule;
        std::string sError;
        EXPECT_FALSE(schedule.Add(sText, &sError)) << sText;
        // The message must quote the refused text: it must contain a double quote followed by the
        // text.
        EXPECT_NE(sError.find("\"" + sText), std::string::npos) << sText << ": " << sError;
        EXPECT_TRUE(schedule.Pending().empty()) << sText;
    }
}

// The state after applying everything before each block's end, for blocks of 1024 frames.
std::vector<std::pair<int, int>> StatePerBlock(CSwitchSchedule& schedule, int nBlocks) {
    std::vector<std::pair<int, int>> states;
    int nZoomcone = 0;
    int nHushline = 0;
    for (int b = 0; b < nBlocks; ++b) {
        // Block b ends at frame (b + 1) * 1024, so a change at frame f lands in block f / 1024
        // (integer division).
        schedule.ApplyBefore(static_cast<int64_t>(b + 1) * 1024, kRate, &nZoomcone, &nHushline);
        states.emplace_back(nZoomcone, nHushline);
    }
    return states;
}

// 1.0 s is frame 11025, in block 10; 0.5 s frame 5512, in block 5.
TEST(CSwitchScheduleTest, ChangesApplyOnTheBlockOfTheirTimeInTimeOrder) {
    CSwitchSchedule schedule;
    std::string sError;
    for (const std::string sText : {"1.0:zoomcone=off", "1.0:hushline=on", "0.5:zoomcone=on"}) {
        ASSERT_TRUE(schedule.Add(sText, &sError)) << sError;
    }
    const auto states = StatePerBlock(schedule, 12);
    for (int b = 0; b < 12; ++b) {
        // Zoomcone is on from block 5 until the 1.0 s off in block 10, where hushline turns on.
        // The bools become 0 or 1 in the pair.
        const std::pair<int, int> expected{b >= 5 && b < 10, b >= 10};
        EXPECT_EQ(states[static_cast<size_t>(b)], expected) << "block " << b;
    }
    EXPECT_TRUE(schedule.Pending().empty());
}

// Two clicks at the same moment: the one given later is the one that stays.
TEST(CSwitchScheduleTest, OfChangesAtTheSameTimeTheLaterGivenWins) {
    for (const bool bOnLast : {false, true}) {
        CSwitchSchedule schedule;
        std::string sError;
        ASSERT_TRUE(schedule.Add(bOnLast ? "1.0:zoomcone=off" : "1.0:zoomcone=on", &sError));
        ASSERT_TRUE(schedule.Add(bOnLast ? "1.0:zoomcone=on" : "1.0:zoomcone=off", &sError));
        // Eleven blocks reach frame 11264, past frame 11025 where both changes fall.
        EXPECT_EQ(StatePerBlock(schedule, 11).back(), std::make_pair(bOnLast ? 1 : 0, 0));
    }
}

TEST(CSwitchScheduleTest, ChangesBeyondTheLastBlockStayPending) {
    CSwitchSchedule schedule;
    std::string sError;
    // 0.1 s is frame 1102, in block 1, while 5 s is frame 55125, far past the 20480 frames of 20
    // blocks.
    ASSERT_TRUE(schedule.Add("0.1:hushline=on", &sError));
    ASSERT_TRUE(schedule.Add("5:zoomcone=on", &sError));
    const auto states = StatePerBlock(schedule, 20);
    EXPECT_EQ(states.back(), std::make_pair(0, 1));
    const std::vector<SwitchChange> pending = schedule.Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].dSeconds, 5.0);
}

// A time whose frame number would not fit a 64-bit count lies beyond any recording.
TEST(CSwitchScheduleTest, TimesBeyondAnyFrameCountStayPending) {
    // At 11025 and 48000 Hz, 1e15 s gives 1.1e19 and 4.8e19 frames, more than 2^63. At 4000 Hz it
    // gives 4e18, which fits but still lies past the single 1024-frame block applied here.
    for (const std::string sText : {"1e300:zoomcone=on", "1e15:hushline=on"}) {
        for (const int nRate : {4000, 11025, 48000}) {
            CSwitchSchedule schedule;
            std::string sError;
            ASSERT_TRUE(schedule.Add(sText, &sError)) << sError;
            int nZoomcone = 0;
            int nHushline = 0;
            schedule.ApplyBefore(1024, nRate, &nZoomcone, &nHushline);
            EXPECT_EQ(std::make_pair(nZoomcone, nHushline), std::make_pair(0, 0))
                << sText << " at " << nRate << " Hz";
            EXPECT_EQ(schedule.Pending().size(), 1u) << sText << " at " << nRate << " Hz";
        }
    }
}

}  // namespace
