#pragma once
// GLoadForm: the screen shown while a map loads. The game view makes it
// before it builds the world, reports the loader's stages to it and
// deletes it when the mission begins. It shows the loading background (or
// the mission's own briefing picture), the mission's name, location, time
// and weather, a briefing panel with the briefing lines (speakers' names
// in gold) and the mission types, the stage text over a progress bar and,
// in multiplayer, a small bar per other human player. While it is up it
// plays the briefing music and speech, hides the mouse cursor, switches
// the tooltips off and tells the main window that a map is loading.
//
// The main window's loading flag is cleared when the last step arrives and
// again when the screen is destroyed, however the load ended.

#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "game/network/Multiplayer.h"
// GBriefingElement: one briefing text, its key and the actor who speaks it.
#include "game/world/map/MissionVariables.h"
#include "gui/Form.h"
#include "gui/TextBox.h"

class GMenuBackground;

// The mission data the loading screen shows (the map's mission variables).
struct GLoadMissionInfo
{
    GBaseString<char> Background; // a picture file; empty keeps the default
    GArray<GBriefingElement> Briefing;
    GBaseString<char> MissionNameKey;
    GBaseString<char> LocationKey;
    GBaseString<char> TimeKey;
    GBaseString<char> WeatherKey;
    GBaseString<char> BriefingMusic;
    GBaseString<char> BriefingSpeech;
    bool Assault = false;
    bool HeavyAssault = false;
    bool Covert = false;
    bool AirSupport = false;
    bool TechSupport = false;
};

// A briefing line and its colour.
struct GBriefingLine
{
    GWideString Text;
    uint32 Color = 0;
};
G_RELOCATABLE(GBriefingLine)

class GLoadForm : public GForm
{
public:
    static constexpr const char* kBackground = "menu/backgrounds/loading.tga";
    static constexpr uint32 kTitleColor = 0xFFD9CAAEu;
    static constexpr uint32 kGold = 0xFFCCAA20u;
    static constexpr uint32 kBarColor = 0xFF000000u;
    static constexpr uint32 kPanelColor = 0x7F000000u;
    static constexpr int kSlots = 8;
    // The loader's ten stages weigh 0, 0, 95, 581, 409, 287, 0, 495, 13, 0.
    static constexpr int32 kTotalSteps = 1880;
    static constexpr int kPlayerBarWidth = 294;
    // The briefing speech's volume channel.
    static constexpr int kSpeechChannel = 3;

    // The menu background is the parent (switched on in front of the game
    // view); the game view is the owner.
    GLoadForm(GMenuBackground* background, GForm* gameView);
    ~GLoadForm() override;

    // Every key is swallowed while the screen is up.
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;

    void SetMissionInfo(const GLoadMissionInfo& info);
    void SetProgressTotal(int32 total) { Total = total; }
    void SetProgress(int32 step, const char* stageKey);
    // The load progress of a player slot on the main bar's scale.
    void UpdatePlayerProgress(int32 slot, int32 value, const GPlayerSlot (&slots)[kSlots], int32 localSlot);
    // The map is loaded: the stage text and the bar go, the cursor returns.
    void FinishLoading();
    void StopSounds();

    // The briefing lines of the elements and mission types (speaker names
    // through the unit registry, texts cut to width in the font).
    static GArray<GBriefingLine> BuildBriefing(const GLoadMissionInfo& info, uint32 font, int width);

    // The one loading screen there is, null when none.
    static GLoadForm* Get() { return Current; }

    uint32 GetStatusFrame() const { return StatusFrame; }
    uint32 GetBarFrame() const { return BarFrame; }
    uint32 GetFillFrame() const { return FillFrame; }
    uint32 GetTitleFrame() const { return TitleFrame; }
    uint32 GetPanelFrame() const { return PanelFrame; }
    uint32 GetPlayerName(int i) const { return PlayerNames[i]; }
    uint32 GetPlayerBar(int i) const { return PlayerBars[i]; }
    uint32 GetPlayerFill(int i) const { return PlayerFills[i]; }
    uint32 GetMissionFrame(int i) const { return MissionFrames[i]; }
    GTextBox& GetBriefing() { return Briefing; }
    bool IsBriefingShown() const { return BriefingShown; }
    bool IsFinished() const { return Finished; }
    int32 GetTotal() const { return Total; }
    uint32 GetMusic() const { return Music; }
    uint32 GetSpeech() const { return Speech; }

private:
    uint32 MakeText(int x, int y, uint32 font, uint32 color, int alignment, const GWChar* text);

    static GLoadForm* Current;

    GMenuBackground* Background = nullptr;
    uint32 StatusFrame = 0;
    uint32 BarFrame = 0;
    uint32 FillFrame = 0;
    uint32 PlayerNames[kSlots] = {};
    uint32 PlayerBars[kSlots] = {};
    uint32 PlayerFills[kSlots] = {};
    uint32 PanelFrame = 0;
    GTextBox Briefing;
    bool BriefingShown = false;
    // Name, location, time, weather.
    uint32 MissionFrames[4] = {};
    uint32 TitleFrame = 0;
    GBaseString<char> MusicName;
    int32 Total = 0;
    bool Finished = false;
    uint32 Music = 0;
    uint32 Speech = 0;
    bool PlayersMade = false;
};
