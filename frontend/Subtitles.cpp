/*
 * Turns the bytes of a subtitle file into entries, finds the entry for a movie frame, splits its
 * text into lines and works out where movie and lines go. ParseSubtitles drives one GSubReader,
 * whose single position moves forward through the buffer and is tested against the size before a
 * byte is read. The other functions keep no state between calls.
 */
#include "frontend/Subtitles.h"

#include <cstdint>

namespace
{
bool IsSeparator(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\0'; }

// The white space the C library's number reader skips.
bool IsNumberSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

class GSubReader
{
public:
    GSubReader(const char* data, size_t size) : Data(data), Size(size) {}

    bool AtEnd() const { return Pos >= Size; }
    char Peek() const { return Pos < Size ? Data[Pos] : '\0'; }
    size_t GetPos() const { return Pos; }

    void SkipSeparators()
    {
        while (Pos < Size && IsSeparator(Data[Pos]))
            ++Pos;
    }

    bool Expect(char c)
    {
        if (Pos >= Size || Data[Pos] != c)
            return false;
        ++Pos;
        return true;
    }

    // A decimal number as strtol with base 10 reads it: leading white
    // space, an optional sign, digits; no digits read 0 and consume
    // nothing. Values beyond 32 bits saturate (the game's long is 32 bits).
    int32 Number()
    {
        size_t p = Pos;
        while (p < Size && IsNumberSpace(Data[p]))
            ++p;
        bool negative = false;
        if (p < Size && (Data[p] == '+' || Data[p] == '-'))
            negative = Data[p++] == '-';
        const size_t digits = p;
        int64 value = 0;
        while (p < Size && Data[p] >= '0' && Data[p] <= '9')
        {
            // Growth stops once the value has passed 2147483648, so the int64 cannot overflow
            // however many digits follow. The digits are still consumed, which leaves the reader
            // at the closing brace: "{99999999999}" reads as INT32_MAX and parses on.
            if (value <= int64(INT32_MAX) + 1)
                value = value * 10 + (Data[p] - '0');
            ++p;
        }
        if (p == digits)
            return 0;
        Pos = p;
        if (negative)
            return value > int64(INT32_MAX) + 1 ? INT32_MIN : int32(-value);
        return value > INT32_MAX ? INT32_MAX : int32(value);
    }

    // The rest of the line without trailing spaces and tabs.
    GBaseString<char> LineText()
    {
        const size_t start = Pos;
        while (Pos < Size && Data[Pos] != '\r' && Data[Pos] != '\n')
            ++Pos;
        size_t end = Pos;
        while (end > start && (Data[end - 1] == ' ' || Data[end - 1] == '\t'))
            --end;
        return GBaseString<char>(Data + start, unsigned(end - start));
    }

private:
    const char* Data;
    size_t Size;
    size_t Pos = 0;
};
} // namespace

bool ParseSubtitles(const char* data, size_t size, GArray<GSubtitleItem>& items, GBaseString<char>& error)
{
    GArray<GSubtitleItem> read;
    // A null buffer counts as empty, whatever size says: the loop does not run and the result is
    // true with nothing added.
    GSubReader reader(data, data != nullptr ? size : 0);
    auto fail = [&](char expected) {
        error.Format("expected '%c' at byte %zu", expected, reader.GetPos());
        return false;
    };
    for (reader.SkipSeparators(); !reader.AtEnd(); reader.SkipSeparators())
    {
        GSubtitleItem item;
        if (!reader.Expect('{'))
            return fail('{');
        item.FirstFrame = reader.Number();
        if (!reader.Expect('}'))
            return fail('}');
        if (!reader.Expect('{'))
            return fail('{');
        item.EndFrame = reader.Number();
        if (!reader.Expect('}'))
            return fail('}');
        item.Text = reader.LineText();
        read.Add(item);
    }
    // Entries reach the caller's array only after the whole file has parsed, because every failure
    // above returns before this loop.
    for (int i = 0; i < read.GetCount(); ++i)
        items.Add(read[i]);
    return true;
}

int FindSubtitle(const GArray<GSubtitleItem>& items, int frame)
{
    for (int i = 0; i < items.GetCount(); ++i)
        if (items[i].FirstFrame <= frame && frame < items[i].EndFrame)
            return i;
    return -1;
}

int SplitSubtitleText(const GBaseString<GWChar>& text, const GLineBreaker& breakLine,
                      GBaseString<GWChar> (&lines)[kSubtitleLines])
{
    for (GBaseString<GWChar>& line : lines)
        line.Empty();
    GArray<GBaseString<GWChar>> pieces;
    bool hasBar = false;
    for (uint32 i = 0; i < text.GetLength() && !hasBar; ++i)
        hasBar = text.CStr()[i] == u'|';
    if (hasBar)
        text.Split(u'|', pieces);
    else
    {
        // breakLine shortens the string it is given, so it works on a copy. An empty line ends the
        // splitting, even when some text remains.
        GBaseString<GWChar> rest = text;
        while (!rest.IsEmpty() && pieces.GetCount() < kSubtitleLines)
        {
            GBaseString<GWChar> line;
            breakLine(line, rest);
            pieces.Add(line);
            if (line.IsEmpty())
                break;
        }
    }
    int count = 0;
    while (count < kSubtitleLines && count < pieces.GetCount() && !pieces[count].IsEmpty())
    {
        lines[count] = pieces[count];
        ++count;
    }
    return count;
}

GMovieGeometry ComputeMovieGeometry(int width, int height)
{
    GMovieGeometry g;
    g.MovieWidth = width;
    // The shift divides by 16. At 1024 x 768 the movie is 9216 / 16 = 576 high and starts at y 96;
    // the lines go to 550, 578, 606 and 634. In a client area wider than 16:9, MovieY becomes
    // negative and the movie is cut off evenly at top and bottom.
    g.MovieHeight = (9 * width) >> 4;
    g.MovieY = (height - g.MovieHeight) / 2;
    g.LineX = width / 2;
    for (int i = 0; i < kSubtitleLines; ++i)
        g.LineY[i] = g.MovieY + g.MovieHeight - 122 + 28 * i;
    return g;
}
