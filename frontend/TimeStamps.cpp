/*
 * Checks calendar times before turning them into text, and turns file times into calendar fields.
 * Both formatters test their input first and return an empty string when it fails, so the platform
 * calls get only values that passed; the date formatter tests the time of day too.
 * FileTimeToLocalTime leaves the time zone to the platform and works out the milliseconds itself.
 */
#include "frontend/TimeStamps.h"

#include "core/math/Elementary.h"
#include "platform/System.h"

namespace
{
// The range the Windows calendar functions accept.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool IsValidDate(const GSystemTime& time)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (time.Year < kFirstYear || time.Year > kLastYear || time.Month < 1 || time.Month > 12 || time.Day < 1)
        return false;
    // The month indexes the table, so the range test above must come first. February 2024 gives 28
    // + 1 = 29 days, February 1900 stays at 28.
    const int days = kDays[time.Month - 1] + (time.Month == 2 && IsLeapYear(time.Year) ? 1 : 0);
    return time.Day <= days;
}

bool IsValidTime(const GSystemTime& time)
{
    return time.Hour < 24 && time.Minute < 60 && time.Second < 60 && time.Milliseconds < 1000;
}

GBaseString<GWChar> ToWide(const std::u16string& text)
{
    return GBaseString<GWChar>(text.c_str());
}
} // namespace

float GExpf(float x)
{
    return GMath::Exp(x);
}

GBaseString<GWChar> FormatShortDate(const GSystemTime& time)
{
    if (!IsValidDate(time) || !IsValidTime(time))
        return GBaseString<GWChar>();
    return ToWide(Platform::FormatLocalDate(time.Year, time.Month, time.Day));
}

GBaseString<GWChar> FormatShortTime(const GSystemTime& time)
{
    if (!IsValidTime(time))
        return GBaseString<GWChar>();
    return ToWide(Platform::FormatLocalTime(time.Hour, time.Minute));
}

bool FileTimeToLocalTime(uint64 fileTime, GSystemTime& out)
{
    constexpr uint64 kTicksPerSecond = 10000000;
    constexpr int64 kSecondsFrom1601To1970 = 11644473600LL;
    Platform::GLocalTime local;
    if (!Platform::ToLocalTime(int64(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970, local))
        return false;
    out.Year = uint16(local.Year);
    out.Month = uint16(local.Month);
    out.DayOfWeek = uint16(local.DayOfWeek);
    out.Day = uint16(local.Day);
    out.Hour = uint16(local.Hour);
    out.Minute = uint16(local.Minute);
    out.Second = uint16(local.Second);
    // The platform call got whole seconds, so this comes from the ticks: 12345678 / 10000 = 1234,
    // and % 1000 leaves 234 ms.
    out.Milliseconds = uint16(fileTime / 10000 % 1000);
    return true;
}
