#pragma once
// Subtitles of full-screen movies and the movie's place on the screen.
//
// A ".sub" file is narrow text, one entry a line: "{first}{end}key", the
// key being a localisation key shown from movie frame `first` up to, not
// including, frame `end`. Carriage returns, line feeds, spaces, tabs and NUL
// bytes may stand between entries; nothing else may. Entries need not be
// sorted; where they overlap the earliest in the file wins.
//
// Subtitle files may come with downloaded maps, so a damaged one is refused
// with a reason (the movie then plays without subtitles), never a stop, and
// the reader never looks past the end of the buffer it is given.

#include <cstddef>
#include <functional>

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "platform/Types.h"

struct GSubtitleItem
{
    int32 FirstFrame = 0;
    int32 EndFrame = 0;
    GBaseString<char> Text; // a localisation key
};
G_RELOCATABLE(GSubtitleItem)

// At most this many subtitle lines show at once, the lowest at the bottom.
constexpr int kSubtitleLines = 4;
// Texts without "|" are broken into lines of this width in the font.
constexpr int kSubtitleLineWidth = 800;

// Appends the entries of data[0, size) to items. On a damaged file: false,
// items unchanged and error set to what was wrong and where ("expected '{'
// at byte 12").
bool ParseSubtitles(const char* data, size_t size, GArray<GSubtitleItem>& items, GBaseString<char>& error);

// The index of the first item shown at the movie frame, or -1.
int FindSubtitle(const GArray<GSubtitleItem>& items, int frame);

// Breaks the first line off `rest` (the engine's line breaking in the
// subtitle font at kSubtitleLineWidth): line gets it, rest what remains.
using GLineBreaker = std::function<void(GBaseString<GWChar>& line, GBaseString<GWChar>& rest)>;

// The lines of a looked-up subtitle text: at "|" when it has one (a fifth
// piece and later are dropped), else broken by `breakLine`; at most four,
// ending before the first empty line. Returns the count.
int SplitSubtitleText(const GBaseString<GWChar>& text, const GLineBreaker& breakLine,
                      GBaseString<GWChar> (&lines)[kSubtitleLines]);

// Where a full-screen movie and its subtitle lines go in a client area of
// width x height pixels: the movie letterboxed at 16:9 across the full
// width and centred vertically; the four lines centred at LineX, the first
// 122 pixels above the movie's lower edge, each next one 28 pixels lower.
struct GMovieGeometry
{
    int MovieY = 0;
    int MovieWidth = 0;
    int MovieHeight = 0;
    int LineX = 0;
    int LineY[kSubtitleLines] = {};
};
GMovieGeometry ComputeMovieGeometry(int width, int height);
