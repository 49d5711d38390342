#pragma once
// The thrown message text of stream and file readers ("Read failed: ...",
// "Invalid file signature", ...). The text is held inside the object, so
// whoever catches it owns a valid copy and nothing leaks.

#include "platform/Format.h"

struct GError
{
    char Text[512];

    explicit GError(const char* text)
    {
        GFormat(Text, sizeof Text, "%s", text ? text : "");
    }

    // A formatted text; a text longer than the buffer is cut, never lost.
    static GError Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)))
    {
        GError error("");
        va_list args;
        va_start(args, format);
        GVFormat(error.Text, sizeof error.Text, format, args);
        va_end(args);
        return error;
    }

    const char* What() const { return Text; }
};
