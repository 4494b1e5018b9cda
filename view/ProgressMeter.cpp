// SPDX-License-Identifier: GPL-2.0-or-later
#include "view/ProgressMeter.h"

#include <cmath>
#include <cstdio>

#include "text/TextTemplate.h"

namespace {

// Samples closer than this in time share one slot, so frequent updates do not push older samples
// out of the window.
constexpr double kSampleSpacing = 0.1;

// Keeps up to kSpeedSamples (time, bytes) pairs, oldest first; when full, the oldest is dropped by
// shifting the rest down one place.
void AddSample(ProgressMeter* meter, double time, uint64_t bytes) {
    if (meter->samples > 0 && time - meter->sampleTime[meter->samples - 1] < kSampleSpacing) {
        // Too close to the last one: it takes the newer count.
        meter->sampleBytes[meter->samples - 1] = bytes;
        return;
    }
    if (meter->samples == kSpeedSamples) {
        for (int i = 1; i < kSpeedSamples; ++i) {
            meter->sampleTime[i - 1] = meter->sampleTime[i];
            meter->sampleBytes[i - 1] = meter->sampleBytes[i];
        }
        --meter->samples;
    }
    meter->sampleTime[meter->samples] = time;
    meter->sampleBytes[meter->samples] = bytes;
    ++meter->samples;
}

std::string Expand(const char* pattern, const std::string& done, const std::string& total) {
    // n and v both take the done text and t the total; any other key adds nothing.
    return ExpandTemplate(pattern ? pattern : "", [&](char key, std::string* out) {
        if (key == 'n' || key == 'v') *out += done;
        if (key == 't') *out += total;
    });
}

}  // namespace

// Resets every field, then records (now, 0) as the first sample, the start point of the speed.
void ProgressMeterInit(ProgressMeter* meter, uint64_t totalItems, uint64_t totalBytes, double now) {
    *meter = ProgressMeter{};
    meter->totalItems = totalItems;
    meter->totalBytes = totalBytes;
    meter->start = meter->now = now;
    AddSample(meter, now, 0);
}

// Counts are capped at the totals and never go back, so neither the bar nor the speed runs
// backwards.
void ProgressMeterUpdate(ProgressMeter* meter, uint64_t doneItems, uint64_t doneBytes, double now) {
    if (now < meter->now) now = meter->now;  // a clock that went back stands still
    meter->now = now;
    if (doneItems > meter->totalItems) doneItems = meter->totalItems;
    if (doneBytes > meter->totalBytes) doneBytes = meter->totalBytes;
    if (doneItems > meter->doneItems) meter->doneItems = doneItems;
    if (doneBytes > meter->doneBytes) meter->doneBytes = doneBytes;
    AddSample(meter, now, meter->doneBytes);
}

// Example: 250 of 1000 bytes gives permille 250; items are used only when totalBytes is 0. No
// speed or time left is given before kFirstEstimateSeconds or with fewer than two samples.
ProgressFigures ProgressMeterFigures(const ProgressMeter* meter) {
    ProgressFigures figures = {};
    if (meter->totalBytes > 0)
        figures.permille =
            (uint32_t)((double)meter->doneBytes * 1000.0 / (double)meter->totalBytes);
    else if (meter->totalItems > 0)
        figures.permille = (uint32_t)(meter->doneItems * 1000 / meter->totalItems);
    if (figures.permille > 1000) figures.permille = 1000;
    if (meter->now - meter->start < kFirstEstimateSeconds || meter->samples < 2) return figures;
    // The oldest sample still inside the window, against the newest.
    int last = meter->samples - 1, first = 0;
    while (first < last - 1 && meter->now - meter->sampleTime[first] > kSpeedWindowSeconds) ++first;
    // first stopped at last - 1 at the latest, so two samples are compared even when all are older
    // than the window.
    double seconds = meter->sampleTime[last] - meter->sampleTime[first];
    if (seconds <= 0) return figures;
    figures.speedKnown = true;
    figures.bytesPerSecond =
        (double)(meter->sampleBytes[last] - meter->sampleBytes[first]) / seconds;
    // doneBytes never exceeds totalBytes, so this cannot wrap. Below 1 byte a second no time is
    // given. Example: 1000 bytes left at 300 B/s gives ceil(3.33) = 4 seconds.
    uint64_t left = meter->totalBytes - meter->doneBytes;
    if (left == 0) {
        figures.timeLeftKnown = true;
        figures.secondsLeft = 0;
    } else if (figures.bytesPerSecond >= 1.0) {
        double estimate = std::ceil((double)left / figures.bytesPerSecond);
        // Beyond a hundred days the figure says nothing any more.
        if (estimate < 100.0 * 86400) {
            figures.timeLeftKnown = true;
            figures.secondsLeft = (uint64_t)estimate;
        }
    }
    return figures;
}

// 999.5 moves values that would print as 1000 to the next unit. Example: 1023 x 1024 bytes is 1023
// KB, so it becomes 0.999 MB, printed as 1.00 MB. TB is the last unit.
std::string FormatByteSize(uint64_t bytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = (double)bytes / 1024.0;
    int unit = 0;
    while (value >= 999.5 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    // Three significant digits: 1.50, 15.0, 150.
    if (value < 9.995)
        std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[unit]);
    else if (value < 99.95)
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    return text;
}

std::string FormatSpeed(double bytesPerSecond) {
    // The negated test also turns NaN into 0, the cap keeps the cast to uint64_t in range, and +
    // 0.5 rounds.
    if (!(bytesPerSecond >= 0)) bytesPerSecond = 0;
    if (bytesPerSecond > 1e18) bytesPerSecond = 1e18;
    return FormatByteSize((uint64_t)(bytesPerSecond + 0.5)) + "/s";
}

// Example: 3725 seconds prints 1:02:05, and 125 prints 2:05.
std::string FormatDuration(uint64_t seconds) {
    char text[48];
    uint64_t hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    if (hours > 0)
        std::snprintf(text, sizeof text, "%llu:%02u:%02u", (unsigned long long)hours,
                      (unsigned)minutes, (unsigned)rest);
    else
        std::snprintf(text, sizeof text, "%u:%02u", (unsigned)minutes, (unsigned)rest);
    return text;
}

std::string ProgressItemsText(const char* pattern, const ProgressMeter* meter) {
    return Expand(pattern, GroupedNumber(meter->doneItems), GroupedNumber(meter->totalItems));
}

std::string ProgressBytesText(const char* pattern, const ProgressMeter* meter) {
    return Expand(pattern, FormatByteSize(meter->doneBytes), FormatByteSize(meter->totalBytes));
}

std::string ProgressSpeedText(const char* pattern, const char* unknown,
                              const ProgressFigures& figures) {
    // Speed and time-left patterns get no total, so a t key expands to nothing.
    return Expand(pattern, figures.speedKnown ? FormatSpeed(figures.bytesPerSecond) : unknown,
                  std::string());
}

std::string ProgressTimeLeftText(const char* pattern, const char* unknown,
                                 const ProgressFigures& figures) {
    return Expand(pattern, figures.timeLeftKnown ? FormatDuration(figures.secondsLeft) : unknown,
                  std::string());
}
