// SPDX-License-Identifier: GPL-2.0-or-later
// The figures of a progress window: how far a run is by bytes, how fast it
// goes and how long it still takes, and their texts. Fed with the run's
// counts and the time in seconds; no clock and no window of its own, so that
// it is the same on every system and in tests.
#pragma once

#include <cstdint>
#include <string>

// Speed is measured over the last few seconds, so that a run that slows
// down (large files after small ones) shows it soon.
constexpr int kSpeedSamples = 16;
constexpr double kSpeedWindowSeconds = 4.0;
// No speed nor time left is guessed before the run has gone this long.
constexpr double kFirstEstimateSeconds = 1.0;

struct ProgressMeter {
    uint64_t totalItems;
    uint64_t totalBytes;
    uint64_t doneItems;
    uint64_t doneBytes;
    double start;  // seconds, on the caller's clock
    double now;    // of the last update
    // The last samples of (time, bytes done), oldest first, at most one per
    // tenth of a second.
    double sampleTime[kSpeedSamples];
    uint64_t sampleBytes[kSpeedSamples];
    int samples;
};

void ProgressMeterInit(ProgressMeter* meter, uint64_t totalItems, uint64_t totalBytes, double now);
// The counts so far; they never go back (a smaller count is taken as the
// old one) and never beyond the totals.
void ProgressMeterUpdate(ProgressMeter* meter, uint64_t doneItems, uint64_t doneBytes, double now);

struct ProgressFigures {
    uint32_t permille;  // of the bytes (of the items when the total is 0 bytes), 0 to 1000
    bool speedKnown;
    double bytesPerSecond;
    bool timeLeftKnown;
    uint64_t secondsLeft;  // rounded up
};

ProgressFigures ProgressMeterFigures(const ProgressMeter* meter);

// "512 B", "1.5 KB", "12.3 MB", "2.00 GB": three digits at most before the
// unit's point, binary units.
std::string FormatByteSize(uint64_t bytes);
// A byte size per second: "12.3 MB/s".
std::string FormatSpeed(double bytesPerSecond);
// "0:07", "12:34", "1:02:03".
std::string FormatDuration(uint64_t seconds);

// The window's lines from the language table's templates, where $n stands
// for the part done and $t for the whole ("Files: $n of $t"), and $v for the
// one value of the speed and time-left lines.
std::string ProgressItemsText(const char* pattern, const ProgressMeter* meter);
std::string ProgressBytesText(const char* pattern, const ProgressMeter* meter);
// The speed line; `unknown` while no speed is known.
std::string ProgressSpeedText(const char* pattern, const char* unknown,
                              const ProgressFigures& figures);
std::string ProgressTimeLeftText(const char* pattern, const char* unknown,
                                 const ProgressFigures& figures);
