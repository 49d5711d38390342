#pragma once
// The running mission: the game logic's script services (the world layer of
// the script object server, the conditions and actions on the world), the
// objectives' state machine, the message log and information bar, speech,
// the dialog queue and the music's volume and mood. One object exists
// beside the game logic while a map runs; it answers the trigger script
// and the logic frame drives it.
//
// What only a person sees or hears goes through GIMissionPresentation (the
// game view's text layout and the sound system); the lock-step state never
// depends on it when more than one machine plays.

#include <string>
#include <vector>

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/Mutators.h"
#include "game/logic/rules/SaveGame.h"
#include "game/logic/battle/ScriptCheats.h"
#include "game/script/ScriptServices.h"
#include "game/world/base/HeroInfo.h"

class GStream;
class GUnit;
class GWorld;

using GMissionText = GBaseString<char16_t>;

// The game view's and the sound system's part of the mission.
class GIMissionPresentation
{
public:
    virtual ~GIMissionPresentation() = default;
    // The text broken into lines no wider than width pixels in the text
    // font (the bold one when bold is set).
    virtual void WrapText(const GMissionText& text, int32 width, bool bold, std::vector<GMissionText>& lines) = 0;
    // Pixel width of a text in the text font.
    virtual int32 TextWidth(const GMissionText& text) = 0;
    // False when the game runs without a sound system.
    virtual bool HasSound() = 0;
    // Length in seconds of a sound file; false when it does not load.
    virtual bool GetSoundLength(const char* path, float& seconds) = 0;
    // Plays a file once as a 2D sound of a group (2 speech, 3 dialog).
    virtual void PlaySound2D(const char* path, int32 group) = 0;
    // Plays a file once as a 3D sound at a point (speech, group 1).
    virtual void PlaySound3D(const char* path, float x, float y, float z) = 0;
    // The music stream's volume (0..1).
    virtual void SetMusicVolume(float volume) = 0;
    // Seconds of the high-resolution clock (speech time-outs).
    virtual double Now() = 0;
    // 0..32767 from this machine's own generator: what only the local
    // player hears (radio clicks, unsynchronised speech variants).
    virtual int32 Random15() = 0;
    // Length in seconds of a movie the 2D layer can play; false when it
    // cannot (the engine's layout answers).
    virtual bool GetVideoLength(const char* path, float& seconds);
    // The music play list's stream: a track started at full volume in
    // place of the last one, and whether it still plays.
    virtual void StartMusicTrack(const char* /*path*/) {}
    virtual bool IsMusicTrackPlaying() { return false; }
    // The music stream held (paused) or playing on; nothing without one.
    virtual void PauseMusic() {}
    virtual void ResumeMusic() {}
    // Silences the dialog voice (group 3) while it still plays.
    virtual void StopDialogSound() {}
};

// A mission without a screen (the headless runner, the tools): a text is
// one line of no width (the message log still records it), there is no
// sound, and the clock stands at 0.
class GMissionPresentationWithoutScreen : public GIMissionPresentation
{
public:
    void WrapText(const GMissionText& text, int32 width, bool bold, std::vector<GMissionText>& lines) override;
    int32 TextWidth(const GMissionText& text) override;
    bool HasSound() override { return false; }
    bool GetSoundLength(const char* path, float& seconds) override;
    void PlaySound2D(const char* path, int32 group) override;
    void PlaySound3D(const char* path, float x, float y, float z) override;
    void SetMusicVolume(float volume) override;
    double Now() override;
    int32 Random15() override;

private:
    uint32 Seed = 1;
};

// One line of the message log.
struct GMessageLine
{
    GMissionText Text;
    uint32 Colour = 0xFFFFFFFF;
    bool Bold = false;
    // Logic frames left; negative lines never age.
    int32 Life = 400;
    // Screen position of the line's top left corner.
    int32 Y = 484;
};

// One entry of the dialog queue.
struct GDialogPool
{
    uint8 Wait = 0;
    uint8 Started = 0;
    std::string Sound;
    std::string Speaker;
    uint32 TextRow = 0;
    uint32 Duration = 0;
    uint32 Remaining = 0;
    bool operator==(const GDialogPool&) const = default;
};

// The saved music state: volume, fade target, fade start, fade progress,
// fade duration; mood and seconds since the last attack.
struct GMusicState
{
    float Fade[5] = {};
    int32 Mood = 0;
    int32 SecondsSinceAttack = 0;
};

// One game message as the message log lists it: the whole text, unwrapped.
struct GGameMessage
{
    GMissionText Text;
    uint32 Colour = 0xFFFFFFFF;
};

// One line of the dialog history.
struct GSpeechLog
{
    GMissionText Text;
    uint32 Colour = 0xFFFFFF3F;
};

// One queued line of speech.
struct GSpeechQueueItem
{
    std::string Path;
    int32 Unit = -1;
    int32 Speaker = -1;
    int32 Faction = 0;
    int32 Voice = 0;
    int32 Radio = 0;
    int32 Event = 0;
    int32 Variant = 0;
    int32 Priority = 0;
    int32 SpeakerPriority = 0;
    uint8 Synchronised = 0;
    float Time = 0.0f;
};

class GMission : public Script::cServices,
                 public GILogicMission,
                 public GISavedMission,
                 public GIRuleServices,
                 public GIScriptCheats
{
public:
    static constexpr int32 kMessageLines = 12;
    static constexpr int32 kMessageLife = 400;
    static constexpr int32 kMessageWidth = 384;
    static constexpr int32 kMessageX = 10;
    static constexpr int32 kMessageY = 484;
    static constexpr int32 kMessageStep = 18;
    static constexpr int32 kSupportKinds = 11;
    static constexpr int32 kSpeechEvents = 59;
    static constexpr int32 kFactions = 7;
    static constexpr int32 kVoices = 22;
    static constexpr int32 kDialogTextFrames = 16;
    // The information bar and the banner cut their texts to this many
    // characters.
    static constexpr int32 kOverlayTextLimit = 128;

    // presentation may be null (the stand-in answers). Sets itself as the
    // logic's mission; the caller then loads the script (LoadScript).
    GMission(GWorld& world, GGameLogic& logic, GIMissionPresentation* presentation);
    ~GMission() override;
    GMission(const GMission&) = delete;
    GMission& operator=(const GMission&) = delete;

    // Binds the logic's script project to these services and loads the
    // map's project; false with a message naming the result.
    bool LoadScript(std::string& message);

    // --- Script services (Script::cServices) ---
    int GetMember(uint32 type, int32 index, int32 member, Script::sValue& result) override;
    int SetMember(uint32 type, int32 index, int32 member, const Script::sValue& value) override;
    int TestCondition(uint32 kind, const Script::sValue& p0, const Script::sValue& p1,
                      const std::vector<int>* list) override;
    int GetGroupMembers(int32 group, std::vector<int>& members) override;
    int AddUnitToGroup(int32 group, int32 unit) override;
    int RemoveUnitFromGroup(int32 group, int32 unit) override;
    int CollectUnitsInLocation(int32 location, bool all, std::vector<int>& units) override;
    int FilterUnits(uint32 filter, int32 value, bool matching, const std::vector<int>& units,
                    std::vector<int>& kept) override;
    int32 Random(uint16 range) override;
    int32 DialogWaitMs() override;
    int32 TvWaitMs() override;
    int32 CameraCurveTimeLeftMs() override;
    void QueueOrdersOff() override { QueueScriptOrders = 0; }
    int32 FindNamed(uint32 type, const std::string& name) override;
    int ExecuteAction(const Script::sContext& context, const Script::cAction& action) override;

    // --- The logic frame (GILogicMission) ---
    void RefreshDialogQueue() override;
    void UpdateMusicFade() override;
    void OnSecond() override;
    uint64 HashState(uint64 hash) const override;
    void RefreshCampaignObjectives(int32 civiliansKilled) override;
    // The civilian-casualties objective of a single-player campaign and a
    // must-live objective per active key figure of the roster; nothing
    // without a running story campaign or scenario.
    void CreateImplicitObjectives(int32 civiliansKilled);

    // --- Services named by the mission actions ---
    int SetCheat(int32 kind, bool flag, int32 player);
    int GiveMoney(int32 player, int32 amount);
    int SetSupportEnabled(int32 kind, bool flag);
    void SetAllSupportsEnabled(bool flag);
    int SetSupportUnitAllowed(const std::string& name, int32 kind, bool flag);
    // The kind's flag, overruled by its allow list and then by its deny list.
    bool IsUnitTypeAllowed(int32 kind, const char* name) const override;
    // Text of a mission row with up to two numbers; absent numbers are
    // kNoNumber.
    static constexpr int32 kNoNumber = int32(0x80000000u);
    int FormatMissionText(int32 row, int32 first, bool firstTime, int32 second, bool secondTime, GMissionText& out);
    static GMissionText FormatNumberOrTime(int32 number, bool asTime);
    int PlayDialog(int32 row, const std::string& speaker);
    int DialogPause(int32 ms);

    // --- Objectives ---
    int ActivateObjective(int32 objective, bool all);
    int FailObjective(int32 objective);
    int CompleteObjective(int32 objective);
    int ShowObjectiveTarget(int32 objective, int32 target);
    int HideObjectiveTargets(int32 objective, int32 target);

    // --- Messages ---
    void AddMessage(const GMissionText& text, int32 colour, bool bold = false);
    void AddBlankMessageLine();
    void ScrollMessageLog(int32 dy);
    void ShowMessageLines(bool shown) { MessageLinesShown = shown ? 1 : 0; }
    void ClearMessageLog() { MessageLines.clear(); }
    void AgeMessageLog();
    // The alpha a line is drawn with.
    static uint32 MessageAlpha(const GMessageLine& line);
    static uint32 GetMessageColor(int32 index);
    void SetInfoText(const GMissionText& text);
    void ClearInfoText() { InfoText = GMissionText(); }
    // The top of the screen texts, below the letterbox's upper bar (the
    // game view's viewport mode). The picture-in-picture window moves only
    // by what goes beyond 66 pixels, so that a short bar keeps it where it
    // was. Only this machine's screen: neither saved nor hashed.
    void SetOverlayOffsetY(int32 y);
    int32 GetOverlayOffsetY() const { return OverlayTop; }
    // A localised "KEY_<prefix>_<1..5>" that no hero of the roster is named;
    // draws one lock-step number per try, at most 10 tries.
    GMissionText PickRandomText(const GArray<GHeroInfo>& roster, const char* prefix);

    // --- Speech ---
    static int32 GetSpeechEventType(int32 event);
    static const char* GetSpeechEventStr(int32 event);
    static int32 GetSpeechEventTimeOut(int32 event);
    static bool BuildSpeechPath(int32 faction, int32 voice, int32 radio, int32 event, int32 variant, std::string& out);
    // Counts the numbered recordings of every faction, voice and event from
    // one listing of the files under "sounds/speech" (paths below it).
    void IndexSpeechRecordings(const std::vector<std::string>& files) { VariantCounts = CountSpeechVariants(files); }
    // The same as counts by (faction, voice, radio, event).
    static std::vector<uint8> CountSpeechVariants(const std::vector<std::string>& files);
    // The recordings under "sounds/speech" as paths below it: one listing
    // of each voice's folder and its radio folder.
    static std::vector<std::string> ListSpeechRecordings();
    // With a sound system: the index from one listing of each voice's
    // folders under "sounds/speech" (done when the mission is made).
    void PreloadSpeechSounds();
    int32 GetVariantCount(int32 faction, int32 voice, int32 radio, int32 event) const;
    void Speech(int32 unit, int32 event, bool synchronised);
    // Units' and the selection's speech: not synchronised (only this
    // machine's presentation draws for it).
    void Speech(int32 unit, int32 event) override { Speech(unit, event, false); }
    void NamedSpeech(int32 unit, const char* event) override;
    // The event of a stem of the speech table; -1 for none.
    static int32 FindSpeechEvent(const char* stem);
    int ScriptSpeech(int32 event, int32 unit, bool synchronised);
    void OnUnitAttacked(int32 victim, int32 attacker) override;
    bool IsIdleStaringOn() const override { return GunnerRule != 0; }
    bool IsShieldOn(int32 player) const override
    {
        return player >= 0 && player < GGameLogic::kPlayerCount && Shield[player] != 0;
    }
    bool IsOneShotKillOn(int32 player) const override
    {
        return player >= 0 && player < GGameLogic::kPlayerCount && OneShotKill[player] != 0;
    }
    bool OnEnemySpotted(int32 spotted, int32 spotter) override;
    // Priority of a unit's voice when acknowledgements compete.
    int32 SpeechPriority(int32 unit) const;
    // Plays the next queued line when the last one has ended (each
    // rendered frame); acknowledgements that cannot play at once are
    // dropped, other lines wait.
    void RefreshSpeechQueue();

    // --- Music ---
    void StartVolumeFade(float target, float seconds);
    // What only this machine hears: the game view holds the music while
    // the mission's end screens are left, lets it play on after a movie,
    // and silences the dialog voice of a movie the player stops.
    void PauseMusic() { Presentation->PauseMusic(); }
    void ResumeMusic() { Presentation->ResumeMusic(); }
    void StopDialogSound() { Presentation->StopDialogSound(); }

    // --- Saved forms: "DLGM", "MUS2", "STCM" payloads ---
    void SaveDialogPool(GStream& stream) const;
    // Replaces the queue; false (queue empty) on a damaged payload.
    bool LoadDialogPool(GStream& stream);
    void SaveMusic(GStream& stream) const;
    bool LoadMusic(GStream& stream);
    void SaveInfoText(GStream& stream) const;
    bool LoadInfoText(GStream& stream);
    // The payloads alone: a queue whose dialogs name rows below rows, and
    // the music state; false on a damaged payload.
    static void WriteDialogPool(GStream& stream, const std::vector<GDialogPool>& queue);
    static bool ReadDialogPool(GStream& stream, int32 rows, std::vector<GDialogPool>& queue);
    static void WriteMusic(GStream& stream, const GMusicState& state);
    static bool ReadMusic(GStream& stream, GMusicState& state);

    // State the rules and the game view read.
    uint8 QueueScriptOrders = 0;
    uint8 ShowObjectiveMessages = 1;
    uint8 GunnerRule = 1;
    uint8 OneShotKill[GGameLogic::kPlayerCount] = {};
    uint8 Shield[GGameLogic::kPlayerCount] = {};
    uint8 SupportEnabled[kSupportKinds] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<std::string> SupportAllowed[kSupportKinds];
    std::vector<std::string> SupportDenied[kSupportKinds];
    uint8 ObjectivesChanged = 0;
    // Objective markers shown on the minimap: (objective, target).
    std::vector<std::pair<int32, int32>> ObjectiveMarkers;

    std::vector<GMessageLine> MessageLines;
    uint8 MessageLinesShown = 1;
    // The messages of the mission so far, for the message log: the fading
    // lines above are gone after 20 seconds, the log keeps them. Past the
    // limit the oldest go, counted, so that a reader's count of messages it
    // has listed stays comparable with GameMessageCount.
    static constexpr int32 kGameMessageLimit = 500;
    std::vector<GGameMessage> GameMessages;
    int32 GameMessagesDropped = 0;
    int32 GameMessageCount() const { return GameMessagesDropped + int32(GameMessages.size()); }
    int32 OverlayTop = 0;
    GMissionText InfoText;

    std::vector<GDialogPool> DialogQueue;
    std::vector<GSpeechLog> SpeechLog;
    // The lines of the dialog box while one is shown: the speaker's name
    // (may be empty) and the text lines.
    GMissionText DialogName;
    std::vector<GMissionText> DialogLines;
    // The box is up while a dialog entry runs (a pause never starts).
    bool IsDialogShown() const { return !DialogQueue.empty() && DialogQueue.front().Started; }
    // The speaker's picture in the dialog portrait sheet (-1: none) and the
    // room the name takes on the first line, in pixels.
    int32 DialogPortrait = -1;
    int32 DialogNameWidth = 0;
    // Takes the box, its portrait and its lines away.
    void ReleaseDialogSprites();
    // The alpha (of full) the dialog box is drawn with: it fades while the
    // running entry has 15 to 10 frames left.
    uint32 DialogAlpha(uint32 full) const;

    uint8 UnitAcknowledgementOn = 1;
    std::vector<GSpeechQueueItem> SpeechQueue;
    double LastSpeechTime[kSpeechEvents] = {};
    int32 LastAcknowledgementEvent = -1;
    int32 LastAcknowledgementUnit = -1;
    int32 AcknowledgementRepeats = 0;
    int32 LastUnderAttackFrame = int32(0x80000000u);
    int32 LastEnemySpottedFrame = int32(0x80000000u);
    double SpeechBusyUntil = 0.0;

    float MusicVolume = 0.0f;
    float MusicFadeTarget = 0.0f;
    float MusicFadeStart = 0.0f;
    float MusicFadeProgress = 0.0f;
    float MusicFadeDuration = 0.0f;
    int32 MusicMood = 0;
    int32 SecondsSinceAttack = 0;

private:
    bool IsUsedUnit(int32 unit) const;
    bool IsUsedObjective(int32 objective) const;
    bool HasMusic();
    void Announce(int32 objective, const char* header, int32 colour, bool description);
    // The three lines of a reward (amount above 0) or a penalty.
    void AddMoneyLines(int32 amount);
    // Fills the dialog box's name and lines, plays the voice and, unless
    // the dialog is shown again after a load, appends the history line.
    void ShowDialog(const GDialogPool& entry, bool addToHistory = true);
    void EndMissionForTeam1(int32 objective, bool won);
    int32 DrawPresentationRandom();
    int RunMissionAction(const Script::sContext& context, const Script::cAction& action, bool& handled);
    // (MissionUnitMembers.cpp.) Members 0 to 16 of a used unit.
    int GetUnitMember(const GUnit& unit, int32 member, Script::sValue& result);
    int SetUnitMember(int32 unit, int32 member, const Script::sValue& value);
    // (MissionConditions.cpp.) Entry of the map's script unit-type names,
    // null outside the list.
    const char* UnitTypeName(int32 index) const;
    // The location rule: stored and hidden units never count, abandoned
    // and dying ones only with all, and the location's filter decides
    // between units on the ground and in the air.
    bool IsConsideredInLocation(const GUnit& unit, int32 location, bool all) const;
    bool IsUnitInLocation(const GUnit& unit, int32 location) const;
    // Kinds 14, 18 (every) and 19; 21 and 22 (every).
    int TestUnitsInLocation(int32 location, const std::vector<int>& units, bool every);
    int TestPlayerUnitsInLocation(int32 location, int32 player, bool every);
    // Kind 20: the group's help switches hold a bit of the mask.
    int TestGroupHelpTypes(int32 group, int32 mask);
    // (MissionAIGroups.cpp.) The AI-group orders and help switches of
    // opcodes 38, 50, 51 and 82 to 86: group p0, path, point or mask p1.
    int RunAIGroupAction(uint32 opcode, const Script::sValue& p0, const Script::sValue& p1);
    // Members 0 to 8 of a used AI group (count, position, tactic, bravery,
    // help range and count, fall-back location, the two usage switches).
    int GetGroupMember(int32 group, int32 member, Script::sValue& result);
    int SetGroupMember(int32 group, int32 member, const Script::sValue& value);
    // (MissionUnitOrders.cpp.) The unit orders of the single and list
    // opcodes and the queueing switches 105 and 106; false for another
    // opcode.
    bool RunUnitOrderAction(const Script::sContext& context, const Script::cAction& action, int& result);

    GWorld& World;
    GGameLogic& Logic;
    GIMissionPresentation* Presentation;
    GMissionPresentationWithoutScreen OwnPresentation;
    std::vector<uint8> VariantCounts;

    // --- Presentation actions (MissionPresentation.cpp) ----
public:
    // The TV queue's entries (appended, not started).
    int TVPlayMovie(int32 row);
    int TVShowCameraCurve(int32 curve, int32 argument, int32 ms);
    int TVShowUnit(int32 unit, int32 target);
    int TVWait(int32 ms);
    int TVClose();
    // The cinematic camera now, or once the in-game movie has ended.
    int PlayCameraCurve(int32 curve, int32 argument, int32 ms, bool flag);
    int StopCameraCurve();
    int PlayInGameMovie(int32 row);
    int ShowHint(int32 number);
    int SetWeather(int32 preset, int32 ms);
    // Entry of the map's script effect names, started on the ground.
    int PlayEffect(int32 effect, float x, float z);
    void UpdatePerFrame() override;
    void StartPendingCinematic() override;
    // The flight a script last started, in lock step: the logic frame of
    // the request and its length in milliseconds (0: none). The wait for
    // the flight reads this, never the camera, which may wait for a movie,
    // end early or be skipped on one machine only.
    int32 FlightStartFrame = 0;
    int32 FlightMs = 0;
    // A camera curve waiting for the in-game movie (presentation).
    uint8 CinematicPending = 0;
    // An in-game movie switched the objective markers off: they come back
    // once it is over (presentation only, neither saved nor hashed).
    bool MarkersWaitForMovie = false;
    int32 CinematicArgs[2] = {-1, -1};
    int32 CinematicDurationMs = 0;
    uint8 CinematicFlag = 0;
    // The play list's track now playing (presentation).
    int32 MusicIndex = 0;
    uint8 MusicStarted = 0;

private:
    // The actions of this topic; false for another opcode.
    bool RunPresentationAction(const Script::sContext& context, const Script::cAction& action, int& result);
    void IdleChatter();
    void PlayMusicList();

    // --- Saved games (MissionSave.cpp) ----
public:
    void SaveMissionPart(Part part, GStream& stream) const override;
    void LoadMissionPart(Part part, GStream& stream) override;
    void ResetBeforeLoad() override;
    void RefreshAfterLoad() override;
    void AddKeyMessage(const char* key, int32 colour) override;

    // --- Multiplayer rules (MissionRules.cpp) ----
public:
    void AddRuleMessage(const GBaseString<GWChar>& text, int32 colour) override;
    void SetRuleInfoText(const GBaseString<GWChar>& text) override;
    void SetBannerLines(const GBaseString<GWChar>& line1, const GBaseString<GWChar>& line2, int32 colour1,
                        int32 colour2) override;
    GBaseString<GWChar> FormatNumberOrTimeText(int32 number, bool asTime) override
    {
        return FormatNumberOrTime(number, asTime);
    }
    void EnableSupport(int32 kind, bool enabled) override { SetSupportEnabled(kind, enabled); }
    void AllowSupportUnit(const char* name, int32 kind, bool allowed) override
    {
        SetSupportUnitAllowed(name, kind, allowed);
    }
    // The countdown's banner: two lines and their players' colours.
    GMissionText BannerLines[2];
    int32 BannerColours[2] = {};

    // --- Script unit services (MissionUnitActions.cpp) ----
public:
    // Every used unit of the list passes to the player; 9 for a player
    // outside 0..11.
    int ScriptSetUnitsPlayer(const std::vector<int>& units, int32 player);
    // Self-propelled guns to their fire position and supply trucks to
    // supply mode, or both back to normal; queued by the queueing switch.
    int ScriptSetDeployMode(const std::vector<int>& units, bool deployed);
    // PermitStore (store) or PermitUnload of the listed containers.
    int ScriptSetContainerPermission(const std::vector<int>& units, bool store, bool permitted);

private:
    // Creation, deliveries, supports and unit properties; false for
    // another opcode.
    bool RunUnitServiceAction(const Script::sContext& context, const Script::cAction& action, int& result);
};
