#include "mgmt/RoundTrip.h"

#include <algorithm>

void RoundTrip::Sample(Duration roundTrip)
{
    if (!measured) {
        smoothed = roundTrip;
        variation = roundTrip / 2;
        measured = true;
    } else {
        const Duration error = smoothed > roundTrip ? smoothed - roundTrip : roundTrip - smoothed;
        variation = (3 * variation + error) / 4;
        smoothed = (7 * smoothed + roundTrip) / 8;
    }
    // The steady clock's tick is far below a millisecond, so the variation term alone counts.
    timeout = std::clamp<Duration>(smoothed + 4 * variation, kFloor, kCeiling);
}

void RoundTrip::BackOff()
{
    timeout = BackedOff(timeout);
}

RoundTrip::Duration RoundTrip::BackedOff(Duration timeout)
{
    return std::min<Duration>(2 * timeout, kCeiling);
}
