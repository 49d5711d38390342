/*
 * Builds and drives the map loading screen out of layout frames. The constructor creates the
 * status text, bar, empty fill and title and publishes the form through Current; SetMissionInfo
 * then adds the briefing, captions and sounds, while SetProgress and UpdatePlayerProgress only
 * widen fills that already exist or are made on first use. Both progress methods scale by Total,
 * so it has to be set before the first step is reported. FinishLoading hides the bar and returns
 * the cursor, StopSounds ends the two sounds by handle, and the destructor unloads the music by
 * name.
 */
#include "frontend/LoadForm.h"

#include "core/dstruct/Localizer.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "engine/include/LayoutTypes.h"
#include "frontend/MenuBackground.h"
#include "frontend/MenuMusic.h"
#include "frontend/SuperWindow.h"
#include "game/units/unit/UnitRegistry.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"

namespace
{
constexpr uint32 kAlign = 5; // left | top
constexpr float kMusicVolume = 0.7f;

GWideString Localised(const char* key) { return GLocalizer::Get().Lookup(key); }

void AddLine(GArray<GBriefingLine>& lines, const GWideString& text, uint32 color)
{
    GBriefingLine line;
    line.Text = text;
    line.Color = color;
    lines.Add(line);
}

// The main window may not exist, and then there is no flag to set.
void SetLoading(bool loading)
{
    if (GSuperWindow* shell = GSuperWindow::Get())
        shell->SetLoadingInProgress(loading);
}
} // namespace

GLoadForm* GLoadForm::Current = nullptr;

GLoadForm::GLoadForm(GMenuBackground* background, GForm* gameView) : Background(background)
{
    background->InsertChild(this);
    background->Activate(true, true, gameView, true);
    CreateWithImageFile(kBackground, 0, 0, gameView, nullptr);
    GILayout& layout = Layout();
    const uint32 status = GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED);
    StatusFrame = MakeText(20, Height - 60, status, GetSkin().NormalColor, 0, Localised("KEY_GUI_Preparing").CStr());
    // The bar is 22 high and its fill starts at 1, 1 with height 20, which leaves a one-pixel edge
    // above and below. The fill starts with no width and grows in SetProgress.
    layout.CreateFrame(BarFrame, GFrameKinds::KindImage, Frame, 20, Height - 40, Width - 40, 22, kAlign);
    layout.SetColor(BarFrame, kBarColor);
    layout.CreateFrame(FillFrame, GFrameKinds::KindImage, BarFrame, 1, 1, 0, 20, kAlign);
    layout.SetColor(FillFrame, kGold);
    TitleFrame = MakeText(40, 30, GWidgetResources::GetFont(STD_FONT_LARGE_SHADOWED), kTitleColor, 0,
                          Localised("KEY_GUI_Loading").CStr());
    GShowCursor(false);
    if (GWindow* window = GetWindow())
        window->EnableTooltips(false);
    SetLoading(true);
    Current = this;
}

GLoadForm::~GLoadForm()
{
    // The music is unloaded by the name SetMissionInfo kept, so a form that never got any music
    // skips this. Finished sounds are collected first, before the stream's data goes.
    if (GIMenuSound* sound = MenuMusic::GetSound(); sound != nullptr && !MusicName.IsEmpty())
    {
        sound->CollectFinishedSounds();
        sound->UnloadStreamingSound(MusicName.CStr());
    }
    // However the load ended, no map is loading any more.
    SetLoading(false);
    if (Background != nullptr)
        Background->Activate(false, false, nullptr, true);
    // Cleared only while it still points here, so a newer loading screen that has already
    // registered itself is not lost when an older one is destroyed.
    if (Current == this)
        Current = nullptr;
}

// Returns the layout's handle for the new text frame; callers keep it to change or hide the text
// later. The frame is made with no size of its own and hangs on the form's main frame.
uint32 GLoadForm::MakeText(int x, int y, uint32 font, uint32 color, int alignment, const GWChar* text)
{
    GILayout& layout = Layout();
    uint32 frame = 0;
    layout.CreateFrame(frame, GFrameKinds::KindText, Frame, x, y, 0, 0, kAlign);
    layout.SetText(frame, font, alignment, text);
    layout.SetColor(frame, color);
    return frame;
}

bool GLoadForm::OnKeyDown(uint32, int) { return true; }

// Turns each briefing element into coloured lines no wider than the given width, then appends the
// mission types. It touches no form state. Without a unit registry the speakers' names are left
// out, and without an engine each paragraph stays one uncut line.
GArray<GBriefingLine> GLoadForm::BuildBriefing(const GLoadMissionInfo& info, uint32 font, int width)
{
    GArray<GBriefingLine> lines;
    const uint32 normal = GetSkin().NormalColor;
    GIEngine* engine = GEngine::GetCurrent();
    const GSuperWindow* shell = GSuperWindow::Get();
    const GUnitRegistry* units = shell != nullptr ? shell->GetUnitRegistry() : nullptr;
    for (const GBriefingElement& element : info.Briefing)
    {
        const GWideString text = Localised(element.Key.CStr());
        if (text.IsEmpty())
            continue;
        const GBaseString<char> speaker =
            units != nullptr && !element.Actor.IsEmpty() ? units->GetSpeakerNameKey(element.Actor.CStr())
                                                         : GBaseString<char>();
        if (!speaker.IsEmpty())
        {
            // The spacer separates a new speaker from the text before, so the very first speaker
            // gets none.
            if (!lines.IsEmpty())
                AddLine(lines, GWideString(u" "), normal);
            GWideString name = Localised(speaker.CStr());
            name += u":";
            AddLine(lines, name, kGold);
            AddLine(lines, GWideString(u" "), kGold);
        }
        int start = 0;
        const int length = int(text.GetLength());
        // The comparison includes length itself, so a closing line break still yields a last,
        // empty paragraph. For "A\n", length is 2: the first pass takes "A" and moves start to 2,
        // the second finds nothing and adds a blank line, and start 3 ends the loop.
        while (start <= length)
        {
            int end = start;
            while (end < length && text[end] != u'\n')
                ++end;
            GWideString paragraph(text.CStr() + start, unsigned(end - start));
            if (paragraph.IsEmpty())
                AddLine(lines, GWideString(u" "), normal);
            while (!paragraph.IsEmpty())
            {
                GWideString line;
                // The length before the cut is kept to tell whether BreakTextLine used up any of
                // the paragraph, which it receives along with the line to fill.
                const unsigned before = paragraph.GetLength();
                if (engine != nullptr)
                    engine->BreakTextLine(line, font, width, paragraph);
                // A cut that takes nothing would never end: the rest is one line.
                if (engine == nullptr || (line.IsEmpty() && paragraph.GetLength() >= before))
                {
                    line = paragraph;
                    paragraph = GWideString();
                }
                AddLine(lines, line, normal);
            }
            start = end + 1;
        }
    }
    // With no briefing text the mission types are left out too, and the caller gets an empty
    // array.
    if (lines.IsEmpty())
        return lines;
    AddLine(lines, GWideString(u" "), normal);
    AddLine(lines, Localised("KEY_MissionType"), normal);
    const struct
    {
        bool On;
        const char* Key;
    } types[] = {{info.Assault, "KEY_MT_Assault"},
                 {info.HeavyAssault, "KEY_MT_HeavyAssault"},
                 {info.Covert, "KEY_MT_Covert"},
                 {info.AirSupport, "KEY_MT_Air"},
                 {info.TechSupport, "KEY_MT_Engineering"}};
    // Several types may be set at once; each gets its own line, in the table's order.
    for (const auto& type : types)
        if (type.On)
            AddLine(lines, Localised(type.Key), normal);
    return lines;
}

void GLoadForm::SetMissionInfo(const GLoadMissionInfo& info)
{
    GIEngine* engine = GEngine::GetCurrent();
    GILayout& layout = Layout();
    if (!info.Background.IsEmpty() && engine != nullptr)
    {
        // The previous picture is released before the handle is reused, and zeroed so that the
        // released one is not kept.
        if (ImageSheet != 0)
            engine->ReleaseFont(ImageSheet);
        ImageSheet = 0;
        engine->LoadFont(ImageSheet, info.Background.CStr());
        layout.SetImage(Frame, ImageSheet, 0);
    }
    // The panel and text box are created once. A later call with another briefing leaves the one
    // already shown in place.
    if (!info.Briefing.IsEmpty() && !BriefingShown)
    {
        const uint32 font = GWidgetResources::GetFont(STD_FONT_BRIEFING);
        layout.CreateFrame(PanelFrame, GFrameKinds::KindImage, Frame, 13, 89, 309, 587, kAlign);
        layout.SetColor(PanelFrame, kPanelColor);
        InsertChild(&Briefing);
        Briefing.SetRect(21, 97, 293, 32);
        // The text width of a box of this width, measured on a created box.
        const GArray<GBriefingLine> lines = BuildBriefing(info, font, 293 - 2 * GGenericListBox::Margin);
        // The box is created for as many lines as will be added, but for at least one, since every
        // briefing text may turn out empty.
        Briefing.Create(font, lines.GetCount() > 0 ? lines.GetCount() : 1, true, false, 0, false);
        for (const GBriefingLine& line : lines)
            Briefing.AddText(line.Text, line.Color);
        Briefing.Draw();
        BriefingShown = true;
    }
    const uint32 large = GWidgetResources::GetFont(STD_FONT_LARGE_SHADOWED);
    const uint32 medium = GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED);
    // The keys are references into info, so the table is good only during this call. Its order is
    // the order of MissionFrames.
    const struct
    {
        const GBaseString<char>& Key;
        int X, Y;
        uint32 Font, Color;
        int Alignment;
    } data[4] = {{info.MissionNameKey, 1004, 15, large, kTitleColor, 1},
                 {info.LocationKey, 1004, 43, medium, kTitleColor, 1},
                 {info.TimeKey, 535, 60, medium, kGold, 0},
                 {info.WeatherKey, 1004, 60, medium, kGold, 1}};
    for (int i = 0; i < 4; ++i)
    {
        const GWideString text = data[i].Key.IsEmpty() ? GWideString() : Localised(data[i].Key.CStr());
        // A caption that already has a frame is kept, so a second call fills in only those still
        // absent.
        if (text.IsEmpty() || MissionFrames[i] != 0)
            continue;
        MissionFrames[i] = MakeText(data[i].X, data[i].Y, data[i].Font, data[i].Color, data[i].Alignment, text.CStr());
    }
    GIMenuSound* sound = MenuMusic::GetSound();
    // Remembered even when the music cannot be played, because the destructor unloads by this name
    // and not by the Music handle.
    MusicName = info.BriefingMusic;
    if (!MusicName.IsEmpty() && sound != nullptr && MenuMusic::IsPlayable(MusicName.CStr()))
    {
        sound->PreloadStreamingSound(MusicName.CStr());
        Music = sound->CreateStreamingSound(MusicName.CStr(), kMusicVolume, 1, true);
    }
    if (!info.BriefingSpeech.IsEmpty() && sound != nullptr && MenuMusic::IsPlayable(info.BriefingSpeech.CStr()))
        Speech = sound->PlaySound2D(info.BriefingSpeech.CStr(), kSpeechChannel, 1.0f);
}

void GLoadForm::SetProgress(int32 step, const char* stageKey)
{
    GILayout& layout = Layout();
    // Only a step exactly equal to Total ends the load; the stage text and fill are then left as
    // they were. Total must be set beforehand, as step 0 would match a total of 0.
    if (step == Total)
    {
        layout.SetVisible(TitleFrame, false);
        Finished = true;
        SetLoading(false);
        return;
    }
    layout.SetText(StatusFrame, GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED), 0, Localised(stageKey).CStr());
    // With a total of 1880, step 940 gives a share of 0.5, so a form 1024 wide gets a fill of 492.
    // The test keeps a zero total out of the division.
    const double share = Total > 0 ? double(step) / double(Total) : 0.0;
    layout.SetSize(FillFrame, int(double(Width - 40) * share), 20);
}

void GLoadForm::UpdatePlayerProgress(int32 slot, int32 value, const GPlayerSlot (&slots)[kSlots], int32 localSlot)
{
    GILayout& layout = Layout();
    // All frames are made on the first call, from the slots as they are then. Later calls use the
    // slots array no more and only resize a fill.
    if (!PlayersMade)
    {
        PlayersMade = true;
        const uint32 font = GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED);
        GIEngine* engine = GEngine::GetCurrent();
        const int lineHeight = engine != nullptr ? engine->GetFontLineHeight(font) : 0;
        int y = 0;
        for (int i = 0; i < kSlots; ++i)
        {
            layout.CreateFrame(PlayerNames[i], GFrameKinds::KindText, Frame, 0, 0, 0, 0, kAlign);
            layout.CreateFrame(PlayerBars[i], GFrameKinds::KindImage, Frame, 0, 0, kPlayerBarWidth, 8, kAlign);
            layout.CreateFrame(PlayerFills[i], GFrameKinds::KindImage, PlayerBars[i], 1, 1, 0, 6, kAlign);
            // The local player and slots without a human get hidden frames that take no vertical
            // room, so the visible bars stay packed and slot numbers still index the arrays
            // directly.
            if (i == localSlot || (slots[i].Flags & GMultiplayer::kSlotHuman) == 0)
            {
                layout.SetVisible(PlayerNames[i], false);
                layout.SetVisible(PlayerBars[i], false);
                layout.SetVisible(PlayerFills[i], false);
                continue;
            }
            layout.SetPosition(PlayerNames[i], 20, Height - y - 126);
            layout.SetText(PlayerNames[i], font, 0, slots[i].Name.CStr());
            layout.SetColor(PlayerNames[i], GetSkin().NormalColor);
            layout.SetPosition(PlayerBars[i], 20, Height - y - 124 + lineHeight);
            layout.SetColor(PlayerBars[i], kBarColor);
            layout.SetColor(PlayerFills[i], kGold);
            // Players stack upwards from the main bar. With a line height of 16 each takes 28, so
            // the first name is at Height - 126 and the second at Height - 154.
            y += lineHeight + 12;
        }
    }
    // The two pixels taken off are the bar's left and right edges: 940 of 1880 gives 146 of 292. A
    // slot outside the array is ignored.
    if (Total > 0 && slot >= 0 && slot < kSlots)
        layout.SetSize(PlayerFills[slot], int(double(value) * (kPlayerBarWidth - 2) / double(Total)), 6);
}

// This does not clear the main window's loading flag; SetProgress and the destructor do that.
void GLoadForm::FinishLoading()
{
    GILayout& layout = Layout();
    layout.SetText(StatusFrame, GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED), 0, u"");
    layout.SetVisible(FillFrame, false);
    layout.SetVisible(BarFrame, false);
    layout.SetVisible(StatusFrame, false);
    GShowCursor(true);
}

// The handles are zeroed in either case, so a second call does nothing. The music's data stays
// loaded until the destructor.
void GLoadForm::StopSounds()
{
    GIMenuSound* sound = MenuMusic::GetSound();
    if (Music != 0 && sound != nullptr)
        sound->DestroyStreamingSound(Music);
    Music = 0;
    if (Speech != 0 && sound != nullptr)
        sound->StopSound(Speech);
    Speech = 0;
}
