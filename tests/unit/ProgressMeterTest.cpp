// SPDX-License-Identifier: GPL-2.0-or-later
// The progress window's figures without a window: the bar by bytes, the speed
// over the last seconds, the time left and the texts of its lines.
#include <gtest/gtest.h>

#include <string>

#include "view/ProgressMeter.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

TEST(ProgressMeter, BarFollowsBytesNotFiles) {
    ProgressMeter meter;
    ProgressMeterInit(&meter, 4, 100 * kMiB, 10.0);
    // One small file of four done, and a quarter of the bytes.
    ProgressMeterUpdate(&meter, 1, 25 * kMiB, 10.5);
    EXPECT_EQ(250u, ProgressMeterFigures(&meter).permille);
    // Counts never go back nor beyond the totals.
    ProgressMeterUpdate(&meter, 0, 10 * kMiB, 10.6);
    EXPECT_EQ(250u, ProgressMeterFigures(&meter).permille);
    EXPECT_EQ(1u, meter.doneItems);
    ProgressMeterUpdate(&meter, 9, 500 * kMiB, 10.7);
    EXPECT_EQ(1000u, ProgressMeterFigures(&meter).permille);
    EXPECT_EQ(4u, meter.doneItems);

    // With no bytes at all (empty files only) the files make the bar.
    ProgressMeterInit(&meter, 8, 0, 0.0);
    ProgressMeterUpdate(&meter, 2, 0, 0.2);
    EXPECT_EQ(250u, ProgressMeterFigures(&meter).permille);
    ProgressMeterInit(&meter, 0, 0, 0.0);
    EXPECT_EQ(0u, ProgressMeterFigures(&meter).permille);
}

TEST(ProgressMeter, SpeedAndTimeLeftAfterTheFirstSecond) {
    ProgressMeter meter;
    ProgressMeterInit(&meter, 100, 100 * kMiB, 0.0);
    ProgressMeterUpdate(&meter, 5, 5 * kMiB, 0.5);
    ProgressFigures early = ProgressMeterFigures(&meter);
    EXPECT_FALSE(early.speedKnown);
    EXPECT_FALSE(early.timeLeftKnown);
    // 10 MiB a second for two seconds: 80 MiB left take 8 seconds.
    for (int tenth = 6; tenth <= 20; ++tenth)
        ProgressMeterUpdate(&meter, tenth, (uint64_t)tenth * kMiB, tenth / 10.0);
    ProgressFigures steady = ProgressMeterFigures(&meter);
    ASSERT_TRUE(steady.speedKnown);
    EXPECT_NEAR(10.0 * kMiB, steady.bytesPerSecond, 0.01 * kMiB);
    ASSERT_TRUE(steady.timeLeftKnown);
    EXPECT_EQ(8u, steady.secondsLeft);
    // Done: nothing left, whatever the speed.
    ProgressMeterUpdate(&meter, 100, 100 * kMiB, 3.0);
    ProgressFigures done = ProgressMeterFigures(&meter);
    EXPECT_TRUE(done.timeLeftKnown);
    EXPECT_EQ(0u, done.secondsLeft);
}

TEST(ProgressMeter, SpeedFollowsTheLastSecondsAndAStallHasNoTimeLeft) {
    ProgressMeter meter;
    ProgressMeterInit(&meter, 10, 1000 * kMiB, 0.0);
    // Fast for ten seconds (50 MiB/s), then slow (1 MiB/s) for five.
    double t = 0;
    uint64_t bytes = 0;
    for (; t < 10.0 - 1e-9; t += 0.25) {
        bytes += 50 * kMiB / 4;
        ProgressMeterUpdate(&meter, 1, bytes, t + 0.25);
    }
    for (; t < 15.0 - 1e-9; t += 0.25) {
        bytes += kMiB / 4;
        ProgressMeterUpdate(&meter, 2, bytes, t + 0.25);
    }
    ProgressFigures slow = ProgressMeterFigures(&meter);
    ASSERT_TRUE(slow.speedKnown);
    EXPECT_NEAR(1.0 * kMiB, slow.bytesPerSecond, 0.05 * kMiB);
    // Nothing moves for long: speed 0, no time can be told.
    ProgressMeterUpdate(&meter, 2, bytes, 30.0);
    ProgressFigures stalled = ProgressMeterFigures(&meter);
    EXPECT_TRUE(stalled.speedKnown);
    EXPECT_EQ(0.0, stalled.bytesPerSecond);
    EXPECT_FALSE(stalled.timeLeftKnown);
    // A clock that goes back does not make a negative speed.
    ProgressMeterUpdate(&meter, 3, bytes + kMiB, 29.0);
    EXPECT_GE(ProgressMeterFigures(&meter).bytesPerSecond, 0.0);
}

TEST(ProgressMeter, SizesDurationsAndLines) {
    struct {
        uint64_t bytes;
        const char* text;
    } sizes[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {10 * 1024, "10.0 KB"},
        {999 * 1024, "999 KB"},
        {1000 * 1024, "0.98 MB"},
        {123 * kMiB, "123 MB"},
        {3 * 1024 * kMiB, "3.00 GB"},
        {UINT64_MAX, "16777216 TB"},
    };
    for (const auto& c : sizes) EXPECT_EQ(c.text, FormatByteSize(c.bytes)) << c.bytes;
    EXPECT_EQ("12.5 MB/s", FormatSpeed(12.5 * kMiB));
    EXPECT_EQ("0 B/s", FormatSpeed(-3));

    EXPECT_EQ("0:00", FormatDuration(0));
    EXPECT_EQ("0:07", FormatDuration(7));
    EXPECT_EQ("12:34", FormatDuration(754));
    EXPECT_EQ("1:02:03", FormatDuration(3723));

    ProgressMeter meter;
    ProgressMeterInit(&meter, 6000, 3 * kMiB, 0.0);
    ProgressMeterUpdate(&meter, 1234, kMiB + kMiB / 2, 0.5);
    EXPECT_EQ("Files: 1,234 of 6,000", ProgressItemsText("Files: $n of $t", &meter));
    EXPECT_EQ("1.50 MB / 3.00 MB", ProgressBytesText("$n / $t", &meter));
    ProgressFigures figures = ProgressMeterFigures(&meter);
    EXPECT_EQ("Speed: -", ProgressSpeedText("Speed: $v", "-", figures));
    EXPECT_EQ("Left: -", ProgressTimeLeftText("Left: $v", "-", figures));
    figures.speedKnown = figures.timeLeftKnown = true;
    figures.bytesPerSecond = 2 * kMiB;
    figures.secondsLeft = 65;
    EXPECT_EQ("Speed: 2.00 MB/s", ProgressSpeedText("Speed: $v", "-", figures));
    EXPECT_EQ("1:05 left", ProgressTimeLeftText("$v left", "-", figures));
}

}  // namespace
