/*
 * Rolls a credits text with pictures up a black form and plays music to it. The constructor loads
 * the file into lines and pictures and runs the first scroll steps at once; from then on Update
 * drives the fades, the music and the one-pixel steps by the clock. Each step may send out the
 * line at NextLine from the bottom edge, moves the live frames up and destroys those that have
 * left at the top. The end of the roll, a key or a mouse button starts the fade-out, and when that
 * is complete the form sends kDone.
 */
#include "frontend/CreditsForm.h"

#include <algorithm>

#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/io/FileSystem.h"
#include "core/time/Timer.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "engine/include/LayoutTypes.h"
#include "frontend/MenuMusic.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"

namespace
{
constexpr uint32 kAlign = 5; // left | top
constexpr uint32 kBarColor = 0xFF000000u;
constexpr GWChar kBom = 0xFEFF;

// The length check comes before the read, so a tag longer than the remaining text is no match and
// nothing past the end is touched. The comparison is case-sensitive.
bool StartsWith(const GWChar* text, int length, const char16_t* tag)
{
    int i = 0;
    for (; tag[i] != 0; ++i)
        if (i >= length || text[i] != tag[i])
            return false;
    return true;
}

int TagLength(const char16_t* tag)
{
    int n = 0;
    while (tag[n] != 0)
        ++n;
    return n;
}

// The length must not be negative, as it is turned into an unsigned value. Callers that skip a
// prefix do so only after StartsWith has found it, so at least 0 characters remain. Longer text is
// cut to kLineLength.
GWideString Cut(const GWChar* text, int length)
{
    return GWideString(text, unsigned(length < GCreditsForm::kLineLength ? length : GCreditsForm::kLineLength));
}
} // namespace

GCreditsForm::GCreditsForm(GWidget* parent)
{
    parent->InsertChild(this);
    // The form is the background's size in black: the roll shows through
    // the background's window on black, not on whatever lies below.
    const uint32 background = GWidgetResources::GetBackground(STD_BACK_FULLSCREEN);
    int backgroundWidth = 0, backgroundHeight = 0;
    if (GIEngine* engine = GEngine::GetCurrent())
        engine->GetGlyphSize(background, 0, backgroundWidth, backgroundHeight);
    CreateFilled(kBarColor, 0, 0, backgroundWidth, backgroundHeight, nullptr, nullptr);
    GShowCursor(false);
    GILayout& layout = Layout();
    layout.CreateFrame(BackgroundFrame, GFrameKinds::KindImage, Frame, 0, 0, 0, 0, kAlign);
    layout.SetImage(BackgroundFrame, background, 0);
    int windowWidth = 0, windowHeight = 0;
    if (GWindow* window = GetWindow())
        window->GetClientSize(windowWidth, windowHeight);
    // The bars cover what lies above and below a 768-high area. In a window 1080 high the edge is
    // 157: the top bar spans -157 to 0 in the parent, the bottom bar starts at 766 and is 159
    // high. Without a window the height stays 0, the edge is negative and no bars are made.
    const int edge = (windowHeight - 768) / 2 + 1;
    if (edge > 0 && windowHeight >= 767)
    {
        layout.CreateFrame(TopBar, GFrameKinds::KindImage, parent->GetFrame(), 0, -edge, Width, edge, kAlign);
        layout.SetColor(TopBar, kBarColor);
        layout.CreateFrame(BottomBar, GFrameKinds::KindImage, parent->GetFrame(), 0, windowHeight - 2 * edge, Width,
                           edge + 2, kAlign);
        layout.SetColor(BottomBar, kBarColor);
    }
    LoadCredits(kCreditsFile);
    if (GIMenuSound* sound = MenuMusic::GetSound())
        if (MenuMusic::IsPlayable(kMusic))
        {
            // Preloaded records that the music was really requested: Update creates the stream
            // only when it is set, and the destructor unloads only then.
            sound->PreloadStreamingSound(kMusic);
            Preloaded = true;
        }
    // The clock is read after loading, so a slow file does not use up part of the fade-in. Prefill
    // needs the loaded lines and therefore comes after LoadCredits.
    StartTime = LastStepTime = Now();
    Prefill();
}

GCreditsForm::~GCreditsForm()
{
    GILayout& layout = Layout();
    // Frames go before the picture sheets they show are released, and further down the playing
    // stream is destroyed before its preloaded data is unloaded. Keep both orders.
    for (uint32 frame : TextFrames)
        layout.DestroyFrame(frame);
    for (uint32 frame : PictureFrames)
        layout.DestroyFrame(frame);
    if (GIEngine* engine = GEngine::GetCurrent())
        for (const GPicture& picture : Pictures)
            if (picture.Sheet != 0)
                engine->ReleaseFont(picture.Sheet);
    if (GIMenuSound* sound = MenuMusic::GetSound())
    {
        if (Music != 0)
            sound->DestroyStreamingSound(Music);
        sound->CollectFinishedSounds();
        if (Preloaded)
            sound->UnloadStreamingSound(kMusic);
    }
    Music = 0;
    layout.DestroyFrame(BackgroundFrame);
    layout.DestroyFrame(TopBar);
    layout.DestroyFrame(BottomBar);
}

uint32 GCreditsForm::Now() { return GTimerInstance != nullptr ? GTimerInstance->GetTimeMs() : 0; }

// Style is the index into kFonts: 0 small, 1 medium, 2 big. The same number selects the gap after
// a line in ScrollStep, so a new style needs an entry in both tables and a prefix in ParseCredits.
uint32 GCreditsForm::FontOf(int32 style) const
{
    static constexpr GStandardFont kFonts[3] = {STD_FONT_CREDITS_SMALL, STD_FONT_CREDITS_MEDIUM,
                                                STD_FONT_CREDITS_BIG};
    if (style < 0 || style > 2)
    {
        GLogger::SetLocation("frontend/CreditsForm", __LINE__, "GCreditsForm::AddNewLine");
        GLogger::Panic("Invalid credits text height");
    }
    return GWidgetResources::GetFont(kFonts[style]);
}

// Turns the raw file into text lines and pictures. A blank line becomes an entry with empty text,
// which later takes up space in the roll, while a newline at the very end adds none: for "A", CR,
// LF the next start is 3, equal to the count, and the walk stops. Null or empty data yields
// nothing.
void GCreditsForm::ParseCredits(const uint8* data, int size, GArray<GLine>& lines, GArray<GPicture>& pictures,
                                GArray<GBaseString<char>>& pictureFiles)
{
    // UTF-16LE units; an odd last byte is no unit.
    const int count = data != nullptr && size > 0 ? size / 2 : 0;
    GArray<GWChar> units;
    units.Resize(count);
    for (int i = 0; i < count; ++i)
        units[i] = GWChar(data[2 * i] | data[2 * i + 1] << 8);
    int at = count > 0 && units[0] == kBom ? 1 : 0;
    while (at < count)
    {
        int end = at;
        while (end < count && units[end] != u'\r' && units[end] != u'\n')
            ++end;
        const GWChar* line = units.GetData() + at;
        const int length = end - at;
        // CR LF ends a line; so does a CR or an LF alone.
        at = end < count && units[end] == u'\r' && end + 1 < count && units[end + 1] == u'\n' ? end + 2 : end + 1;

        static const struct
        {
            const char16_t* Prefix;
            int32 Style;
        } kStyles[] = {{u"[L]", 2}, {u"[M]", 1}, {u"[S]", 0}};
        static const struct
        {
            const char16_t* Prefix;
            int32 Alignment;
        } kPictures[] = {{u"<IL>", 0}, {u"<IC>", 1}, {u"<IR>", 2}};
        bool done = false;
        for (const auto& picture : kPictures)
        {
            if (!StartsWith(line, length, picture.Prefix))
                continue;
            // The 4 here and the 3 for styles are the lengths of the prefixes in the tables above;
            // a prefix of another length needs these changed too.
            const GWideString name = Cut(line + 4, length - 4);
            // A picture line without a file name has nothing to show.
            if (!name.IsEmpty())
            {
                GPicture entry;
                entry.Alignment = picture.Alignment;
                // The index of the text line that will be added next, so the picture enters the
                // roll together with the line below it in the file. Both picture lists grow in the
                // same step, which keeps their indexes matched for LoadCredits.
                entry.Line = lines.GetCount();
                pictures.Add(entry);
                pictureFiles.Add(GBaseString<char>(name));
            }
            done = true;
            break;
        }
        for (const auto& style : kStyles)
        {
            if (done || !StartsWith(line, length, style.Prefix))
                continue;
            GLine entry;
            entry.Style = style.Style;
            entry.Text = Cut(line + 3, length - 3);
            lines.Add(entry);
            done = true;
        }
        if (!done)
        {
            GLine entry;
            entry.Text = Cut(line, length);
            lines.Add(entry);
        }
    }
}

// Splits a line into coloured runs. "By [n]X[/n]!" gives "By " plain, "X" in the name colour and
// "!" plain. Each pass takes at least one character, so the loop ends for any input.
GArray<GCreditsForm::GSegment> GCreditsForm::SplitSegments(const GWideString& text)
{
    static const struct
    {
        const char16_t* Open;
        const char16_t* Close;
        uint32 Color;
    } kParts[] = {{u"[b]", u"[/b]", kBoldColor}, {u"[n]", u"[/n]", kNameColor}};
    GArray<GSegment> segments;
    const GWChar* rest = text.CStr();
    int length = int(text.GetLength());
    // Moves the start and the remaining length together; changing one alone would let StartsWith
    // read past the text.
    auto take = [&](int n) {
        rest += n;
        length -= n;
    };
    auto add = [&](const GWChar* from, int n, uint32 color) {
        if (n <= 0)
            return;
        GSegment segment;
        segment.Text = GWideString(from, unsigned(n));
        segment.Color = color;
        segments.Add(segment);
    };
    while (length > 0)
    {
        bool part = false;
        for (const auto& kind : kParts)
        {
            if (!StartsWith(rest, length, kind.Open))
                continue;
            take(TagLength(kind.Open));
            // Only the part's own closing tag ends it, so parts do not nest: "[b]a[n]b[/b]" is one
            // bold run "a[n]b", inner tag included.
            int n = 0;
            while (n < length && !StartsWith(rest + n, length - n, kind.Close))
                ++n;
            add(rest, n, kind.Color);
            take(n);
            // An unclosed part ends with the line.
            if (length > 0)
                take(TagLength(kind.Close));
            part = true;
            break;
        }
        if (part)
            continue;
        // A closing tag with nothing open is dropped.
        bool stray = false;
        for (const auto& kind : kParts)
            if (StartsWith(rest, length, kind.Close))
            {
                take(TagLength(kind.Close));
                stray = true;
                break;
            }
        if (stray)
            continue;
        // Plain text up to the next tag; the first character is always
        // taken, so a "[" that opens nothing is text and the walk moves on.
        int n = 1;
        while (n < length)
        {
            bool tag = false;
            for (const auto& kind : kParts)
                tag = tag || StartsWith(rest + n, length - n, kind.Open) || StartsWith(rest + n, length - n, kind.Close);
            if (tag)
                break;
            ++n;
        }
        add(rest, n, kPlainColor);
        take(n);
    }
    return segments;
}

void GCreditsForm::LoadCredits(const char* name)
{
    uint8* data = nullptr;
    int size = 0;
    // The file is not required: a missing one reads as empty.
    GetFileSystem().LoadFile(name, &data, &size, nullptr);
    GArray<GBaseString<char>> files;
    ParseCredits(data, size, Lines, Pictures, files);
    if (data != nullptr)
        GFree(data);
    GIEngine* engine = GEngine::GetCurrent();
    // Pictures[i] and files[i] belong together because ParseCredits adds to both at once. Without
    // an engine the sheets are not loaded.
    for (int i = 0; i < Pictures.GetCount(); ++i)
        if (engine != nullptr)
            engine->LoadFont(Pictures[i].Sheet, files[i].CStr());
}

// Must run before AddNewLine, which advances NextLine; afterwards the comparison would look for
// the following line's picture. The frame starts at Height, just below the visible form.
void GCreditsForm::AddImageForLine()
{
    for (const GPicture& picture : Pictures)
    {
        if (picture.Line != NextLine)
            continue;
        int width = 0, height = 0;
        if (GIEngine* engine = GEngine::GetCurrent())
            engine->GetGlyphSize(picture.Sheet, 0, width, height);
        // Side pictures are centred a quarter in from their side, where the
        // full-screen background's window shows them whole; never nearer
        // the edge than the margin.
        int x = Width / 2 - width / 2;
        // With Width 1024 and a picture 200 wide, the left position is 256 - 100 = 156 and the
        // right one 768 - 100 = 668, unless the margin limits them.
        if (picture.Alignment == 0)
            x = std::max(kPictureMargin, Width / 4 - width / 2);
        else if (picture.Alignment == 2)
            x = std::min(Width - width - kPictureMargin, Width * 3 / 4 - width / 2);
        uint32 frame = 0;
        GILayout& layout = Layout();
        layout.CreateFrame(frame, GFrameKinds::KindImage, Frame, x, Height, 0, 0, kAlign);
        layout.SetImage(frame, picture.Sheet, 0);
        PictureFrames.Add(frame);
        return;
    }
}

// All runs are measured before any is placed, since centring needs the total. Runs of 60 and 40 in
// a Width of 1024 start at 512 - 50 = 462 and at 522. An empty line creates no frames but still
// advances NextLine, so its gap stays as blank space.
void GCreditsForm::AddNewLine()
{
    const GLine& line = Lines[NextLine];
    const uint32 font = FontOf(line.Style);
    const GArray<GSegment> segments = SplitSegments(line.Text);
    GIEngine* engine = GEngine::GetCurrent();
    GArray<int> widths;
    int total = 0;
    for (const GSegment& segment : segments)
    {
        const int width =
            engine != nullptr ? engine->GetTextWidth(font, segment.Text.CStr(), int(segment.Text.GetLength())) : 0;
        widths.Add(width);
        total += width;
    }
    int x = Width / 2 - total / 2;
    GILayout& layout = Layout();
    for (int i = 0; i < segments.GetCount(); ++i)
    {
        uint32 frame = 0;
        layout.CreateFrame(frame, GFrameKinds::KindText, Frame, x, Height, 0, 0, kAlign);
        TextFrames.Add(frame);
        layout.SetText(frame, font, 0, segments[i].Text.CStr());
        layout.SetColor(frame, segments[i].Color);
        x += widths[i];
    }
    ++NextLine;
}

void GCreditsForm::ShowAll(bool visible)
{
    GILayout& layout = Layout();
    for (uint32 frame : TextFrames)
        layout.SetVisible(frame, visible);
    for (uint32 frame : PictureFrames)
        layout.SetVisible(frame, visible);
}

// Moves the roll by one pixel and returns false once it has ended. Prefill and Update ignore the
// result, because the end already starts the fade-out here.
bool GCreditsForm::ScrollStep()
{
    ++PixelsSinceLine;
    if (NextLine < Lines.GetCount())
    {
        // The gap belongs to the line before, so a big line keeps its own spacing whatever
        // follows. The test is strict: after a gap of 20 the next line comes on the 21st step.
        const int gap = NextLine > 0 ? kGaps[Lines[NextLine - 1].Style] : 0;
        if (PixelsSinceLine > gap)
        {
            PixelsSinceLine = 0;
            AddImageForLine();
            AddNewLine();
        }
    }
    GILayout& layout = Layout();
    for (GArray<uint32>* frames : {&TextFrames, &PictureFrames})
        for (int i = 0; i < frames->GetCount();)
        {
            const uint32 frame = (*frames)[i];
            int x = 0, y = 0, width = 0, height = 0;
            layout.GetPosition(frame, x, y);
            layout.SetPosition(frame, x, y - 1);
            layout.GetSize(frame, width, height);
            // A frame goes only when its bottom edge is above the form's top: 20 high, it is still
            // kept at y = -20 and destroyed at -21. The index advances only for kept frames, as
            // removal puts another one in its place.
            if (y - 1 + height < 0)
            {
                layout.DestroyFrame(frame);
                frames->Remove(i);
            }
            else
                ++i;
        }
    // Repeated on each step because new text and picture frames would otherwise lie over the
    // background. The bars follow it so that they end up on top.
    layout.BringToFront(BackgroundFrame);
    if (TopBar != 0)
        layout.BringToFront(TopBar);
    if (BottomBar != 0)
        layout.BringToFront(BottomBar);
    // The roll ends once every line is out and the last one has risen to
    // the middle of the screen (or nothing is left on it): the fade-out
    // then shows the file's last line.
    bool ended = NextLine == Lines.GetCount();
    if (ended && !TextFrames.IsEmpty())
    {
        int x = 0, y = 0;
        layout.GetPosition(TextFrames[TextFrames.GetCount() - 1], x, y);
        ended = y <= Height / 2;
    }
    if (ended)
    {
        StartFadeOut();
        return false;
    }
    return true;
}

// Runs the opening part of the roll without waiting for the clock. With Height 768 that is at most
// 384 plus kPrefillLead steps of one pixel. The loop body runs at least once, so an empty file
// starts the fade-out right here.
void GCreditsForm::Prefill()
{
    ShowAll(false);
    // The prefill stops once the file's last line is out, so a short file
    // still rolls up from the bottom instead of standing in its place.
    do
    {
        ScrollStep();
        ++StepCount;
    } while (StepCount < Height / 2 + kPrefillLead && NextLine < Lines.GetCount());
    // Alpha is 0 before the frames are shown, so they do not appear at full strength ahead of the
    // first Update.
    SetFade(0.0f);
    ShowAll(true);
}

void GCreditsForm::StartFadeOut()
{
    // Later keys, clicks or scroll steps must not reset FadeOutStart, or the fade would begin
    // again and delay the end.
    if (FadingOut)
        return;
    FadingOut = true;
    FadeOutStart = Now();
}

// Replaces only the top 8 bits and keeps each frame's own colour: a fade of 0.5 gives 127, so
// 0xFFFFFFFF becomes 0x7FFFFFFF. Values outside 0 to 1 are clamped.
void GCreditsForm::SetFade(float fade)
{
    const float scaled = fade * 255.0f;
    const uint32 alpha = scaled >= 255.0f ? 255u : scaled <= 0.0f ? 0u : uint32(scaled);
    GILayout& layout = Layout();
    for (const GArray<uint32>* frames : {&TextFrames, &PictureFrames})
        for (uint32 frame : *frames)
            layout.SetColor(frame, (layout.GetColor(frame) & 0xFFFFFFu) | alpha << 24);
}

void GCreditsForm::Update()
{
    if (Done)
        return;
    const uint32 now = Now();
    GIMenuSound* sound = MenuMusic::GetSound();
    if (FadingIn)
    {
        float t = float(now - StartTime) / float(kFadeInMs);
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        SetFade(t);
        // Music waits for the second half of the fade-in. MusicStarted is separate from the
        // handle, so creation is tried once even if it returns 0.
        if (t > 0.5f && sound != nullptr && Preloaded && !MusicStarted)
        {
            Music = sound->CreateStreamingSound(kMusic, 1.0f, 0, true);
            MusicStarted = true;
        }
        if (t >= 1.0f)
            FadingIn = false;
    }
    if (FadingOut)
    {
        // Runs from 1 down to 0 and sets both picture and volume. It comes after the fade-in
        // block, so its level wins while both are active.
        float t = 1.0f - float(now - FadeOutStart) / float(kFadeOutMs);
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        if (sound != nullptr && Music != 0)
            sound->SetStreamingSoundVolume(Music, t);
        SetFade(t);
        if (t <= 0.0f)
        {
            // Once: the router deletes the form on the code.
            Done = true;
            // Done is set before the command and the return follows it directly: no member may be
            // used once the form could be gone.
            SendCommand(kDone, 0);
            return;
        }
    }
    // At most one step per call, and the interval restarts from now, so after a long stall the
    // roll continues where it stood instead of jumping. Steps go on during the fade-out.
    if (now - LastStepTime >= StepInterval)
    {
        ++StepCount;
        LastStepTime = now;
        ScrollStep();
    }
}

// Any key is consumed and only starts the fade-out; the form stays until Update has finished it
// and sent kDone.
bool GCreditsForm::OnKeyDown(uint32, int)
{
    StartFadeOut();
    return true;
}

void GCreditsForm::OnMouseDown(int, int, int) { StartFadeOut(); }
