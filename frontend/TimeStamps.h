#pragma once
// Small helpers of the front-end forms: the exponential behind the gamma
// factor and the short date and time of a saved game in the user's format.

#include "core/templates/BaseString.h"
#include "platform/Types.h"

// A calendar time as the save files store it (fields as the Windows
// SYSTEMTIME: month 1-12, day of week 0 = Sunday).
struct GSystemTime
{
    uint16 Year = 0;
    uint16 Month = 0;
    uint16 DayOfWeek = 0;
    uint16 Day = 0;
    uint16 Hour = 0;
    uint16 Minute = 0;
    uint16 Second = 0;
    uint16 Milliseconds = 0;
};

// e to the power x in single precision (the project's own maths, so every
// machine gets the same bits). GExpf(0) == 1.
float GExpf(float x);

// The date in the user's short date format; "" for a time that is not a
// valid calendar date (year 1601 to 30827).
GBaseString<GWChar> FormatShortDate(const GSystemTime& time);
// The time of day in the user's format without seconds; "" for an invalid
// time.
GBaseString<GWChar> FormatShortTime(const GSystemTime& time);

// A file time (100 ns since 1601, UTC) as local calendar time; false when
// it cannot be converted.
bool FileTimeToLocalTime(uint64 fileTime, GSystemTime& out);
