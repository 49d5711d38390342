#pragma once
// printf-compatible formatting for narrow and wide (UTF-16) text with the
// meanings the game's data and code were written for:
//  - in a narrow format %s/%c take narrow text, %S/%C/%ls/%ws/%lc take wide;
//  - in a wide format %s/%c take wide text, %S/%C/%hs/%hc take narrow;
//  - length prefixes h, hh, l, ll, L, j, z, t, I, I32 and I64;
//  - d i u o x X c s f F e E g G a A p %; %n is refused (format error);
//  - floating point is always printed as in the C locale.
// glibc's swprintf is never used: its wchar_t is 32 bits and its %s differs.
//
// Both functions behave like vsnprintf: the result is the number of code
// units the full text needs (terminator not counted), or -1 for a format
// error; at most capacity - 1 units are stored and the buffer is always
// terminated when capacity > 0. A caller that must not keep truncated text
// tests `n < 0 || n >= capacity`.
// Nothing here allocates, so the logger may call it from a signal handler.

#include <cstdarg>

#include "platform/Types.h"

int GVFormat(char* out, int capacity, const char* format, va_list args);
int GVFormat(GWChar* out, int capacity, const GWChar* format, va_list args);
int GFormat(char* out, int capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
int GFormat(GWChar* out, int capacity, const GWChar* format, ...);

// A float or double as text that reads back (decimal text to double, then
// to float for the float) to the very same value: "%f" when its six
// decimals are enough, so that ordinary values keep their usual look, else
// the shortest text that round-trips ("4e-07", "2.34e-05", "0.1234567").
// Never depends on the process locale. Not-a-number and infinities are
// written as "%f" writes them. Answers like GFormat.
int GFormatRoundTrip(char* out, int capacity, float value);
int GFormatRoundTrip(char* out, int capacity, double value);

// Length of a terminated wide text.
int GWStrLen(const GWChar* text);
