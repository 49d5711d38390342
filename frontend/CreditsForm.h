#pragma once
// GCreditsForm: the rolling credits. Lines of "menu/credits.txt" (UTF-16LE)
// in three sizes, with coloured "[b]" and "[n]" parts inside a line and
// pictures anchored to lines, scroll up from the bottom of the form (black,
// the size of the skin's full-screen background) one pixel per step (a step at most every 17 ms, at most one per frame)
// behind the skin's full-screen background, which is drawn over them. The
// roll fades in over a second with "music/credits.wav" starting half way,
// and fades out over three seconds at the first key or mouse press or when
// the last lines have nearly left; then it posts "FC00".
//
// The file reader is lenient where the file is odd: a line may end in LF
// alone, a "[" that opens no tag is a plain character, a "[b]" or "[n]"
// part without its closing tag runs to the end of the line, and a closing
// tag without its opening one is dropped.

#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "frontend/ScreenFactory.h"

// A line of the file: style 0 small, 1 medium, 2 big.
struct GCreditsLine
{
    int32 Style = 0;
    GWideString Text;
};
G_RELOCATABLE(GCreditsLine)

// A picture anchored to the text line that follows it.
struct GCreditsPicture
{
    int32 Alignment = 1; // 0 left, 1 centre, 2 right
    uint32 Sheet = 0;
    int32 Line = 0;
};
G_RELOCATABLE(GCreditsPicture)

// A coloured part of a line.
struct GCreditsSegment
{
    GWideString Text;
    uint32 Color = 0xFFE0E0E0u;
};
G_RELOCATABLE(GCreditsSegment)

class GCreditsForm : public GICreditsForm
{
public:
    static constexpr const char* kCreditsFile = "menu/credits.txt";
    static constexpr const char* kMusic = "music/credits.wav";
    static constexpr uint32 kDone = GCode("FC00");
    static constexpr uint32 kPlainColor = 0xFFE0E0E0u;
    static constexpr uint32 kBoldColor = 0xFFE0E07Fu;
    static constexpr uint32 kNameColor = 0xFFE0E000u;
    static constexpr int kLineLength = 1000;
    static constexpr uint32 kStepMs = 17;
    static constexpr uint32 kFadeInMs = 1000;
    static constexpr uint32 kFadeOutMs = 3000;
    // Lines start this far above the middle of the form after the prefill.
    static constexpr int kPrefillLead = 85;
    // The nearest a side picture comes to the form's edge.
    static constexpr int kPictureMargin = 40;
    // Steps a line of each style leaves before the next line.
    static constexpr int kGaps[3] = {15, 20, 30};

    using GLine = GCreditsLine;
    using GPicture = GCreditsPicture;
    using GSegment = GCreditsSegment;

    explicit GCreditsForm(GWidget* parent);
    ~GCreditsForm() override;

    void Update() override;
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    void OnMouseDown(int button, int x, int y) override;

    void AddImageForLine();
    void AddNewLine();
    void ShowAll(bool visible);
    // False when the end was reached (the fade-out has started).
    bool ScrollStep();
    void Prefill();
    void LoadCredits(const char* name);
    void StartFadeOut();
    void SetFade(float fade);

    // The lines and pictures of a credits file's bytes (pictures' sheets
    // left 0; names of their files in pictureFiles).
    static void ParseCredits(const uint8* data, int size, GArray<GLine>& lines, GArray<GPicture>& pictures,
                             GArray<GBaseString<char>>& pictureFiles);
    // A line's coloured parts, empty ones dropped.
    static GArray<GSegment> SplitSegments(const GWideString& text);

    const GArray<GLine>& GetLines() const { return Lines; }
    const GArray<GPicture>& GetPictures() const { return Pictures; }
    const GArray<uint32>& GetTextFrames() const { return TextFrames; }
    const GArray<uint32>& GetPictureFrames() const { return PictureFrames; }
    uint32 GetBackgroundFrame() const { return BackgroundFrame; }
    uint32 GetTopBar() const { return TopBar; }
    uint32 GetBottomBar() const { return BottomBar; }
    bool IsFadingIn() const { return FadingIn; }
    bool IsFadingOut() const { return FadingOut; }
    int32 GetStepCount() const { return StepCount; }
    int32 GetNextLine() const { return NextLine; }
    uint32 GetMusic() const { return Music; }

private:
    static uint32 Now();
    uint32 FontOf(int32 style) const;

    uint32 Music = 0;
    bool MusicStarted = false;
    bool Preloaded = false;
    uint32 BackgroundFrame = 0;
    uint32 TopBar = 0;
    uint32 BottomBar = 0;
    GArray<GLine> Lines;
    GArray<GPicture> Pictures;
    GArray<uint32> TextFrames;
    GArray<uint32> PictureFrames;
    uint32 StartTime = 0;
    uint32 LastStepTime = 0;
    uint32 StepInterval = kStepMs;
    uint32 FadeOutStart = 0;
    bool FadingIn = true;
    bool FadingOut = false;
    bool Done = false;
    int32 StepCount = 0;
    int32 PixelsSinceLine = 0;
    int32 NextLine = 0;
};
