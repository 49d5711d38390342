// The mission's presentation actions: the TV queue, the cinematic camera,
// in-game movies, hints, the weather and effects; and the mission's share
// of each rendered frame (the music play list, idle chatter, queued
// speech, a camera curve that waited for a movie).

#include "core/dstruct/Localizer.h"
#include "engine/include/Engine.h"
#include "engine/scene/IScene.h"
#include "game/logic/frame/GameLogicCallback.h"
#include "game/logic/rules/MinimapLayout.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionValues.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/World.h"

using namespace Script;

namespace
{
// Carries out the script actions for the TV queue, the camera, movies, hints, weather and effects,
// and does the mission's work for a rendered frame. RunPresentationAction resolves an action's
// parameters and passes them to the method for its opcode. The TV methods append entries to
// Logic.TVPool and do not play anything themselves. PlayCameraCurve starts a flight at once or,
// while a movie plays, leaves it for StartPendingCinematic, which also brings back the objective
// markers that PlayInGameMovie hid. UpdatePerFrame serves the play list, idle chatter and the
// speech queue.
constexpr int32 kDialogGroup = 3;
constexpr int32 kIdleSpeechEvent = 0;

// The narrow key of a mission row; false for a bad row.
bool RowKey(int32 row, std::string& key)
{
    const GLocalizer& localizer = GLocalizer::Get();
    // The row comes from the script, so it is checked before use. On a bad row key is left
    // unchanged.
    if (row < 0 || row >= localizer.GetMissionRowCount())
        return false;
    key = GBaseString<char>(localizer.GetMissionRow(row).Key).CStr();
    return true;
}
} // namespace

bool GIMissionPresentation::GetVideoLength(const char* path, float& seconds)
{
    // Without a layout no length can be had, and TVPlayMovie then queues nothing on a single
    // machine.
    GILayout* layout = MinimapLayout();
    return layout != nullptr && layout->CanPlayVideo(path, seconds);
}

// --- The TV queue ----------------------------------------------------------

int GMission::TVPlayMovie(int32 row)
{
    std::string key;
    if (!RowKey(row, key))
        return PARAM_Fail_InvalidValue;
    GTVPool entry;
    entry.Kind = kTVMovie;
    entry.Video = ("movies/TV/" + key + ".bik").c_str();
    entry.Sound = ("sounds/TV/" + key + ".wav").c_str();
    if (Logic.IsMultiplayer())
    {
        // The queue is lock-step state: with more than one machine a movie
        // is queued whatever this machine's files say, and takes no time
        // of the queue (the window plays it on as far as it can).
        Logic.TVPool.Add(entry);
        return OK;
    }
    float seconds = 0.0f;
    // Kept: the script learns nothing of whether the movie was queued.
    if (!Presentation->GetVideoLength(entry.Video.CStr(), seconds))
        return OK;
    // The queue counts in milliseconds: a movie of 2.5 seconds gets 2500 for both times.
    entry.PlayingTime = entry.RemainingTime = uint32(seconds * 1000.0f);
    Logic.TVPool.Add(entry);
    return OK;
}

int GMission::TVShowCameraCurve(int32 curve, int32 argument, int32 ms)
{
    // A saved queue naming no curve is refused on reading: none is queued.
    if (!World.CameraCurves.IsValidIndex(curve))
        return PARAM_Fail_InvalidValue;
    GTVPool entry;
    entry.Kind = kTVCameraCurve;
    entry.Curve = curve;
    entry.CurveArgument = argument;
    entry.CurveLength = uint32(World.GetCameraCurveLength(curve) * 1000.0f);
    // The given time can shorten the curve but not stretch it. For a curve of 8000 ms, 3000 gives
    // 3000, while 0, a negative time or 9000 gives 8000. CurveLength keeps the full length in each
    // case.
    entry.PlayingTime = ms > 0 && uint32(ms) < entry.CurveLength ? uint32(ms) : entry.CurveLength;
    entry.RemainingTime = entry.PlayingTime;
    Logic.TVPool.Add(entry);
    return OK;
}

int GMission::TVShowUnit(int32 unit, int32 target)
{
    GTVPool entry;
    entry.Kind = kTVUnitShot;
    entry.Unit = unit;
    entry.TargetUnit = target;
    Logic.TVPool.Add(entry);
    return OK;
}

int GMission::TVWait(int32 ms)
{
    // A negative pause would hold the queue for weeks.
    if (ms < 0)
        return PARAM_Fail_InvalidValue;
    GTVPool entry;
    entry.Kind = kTVPause;
    entry.PlayingTime = entry.RemainingTime = uint32(ms);
    Logic.TVPool.Add(entry);
    return OK;
}

int GMission::TVClose()
{
    // The close is an entry in the queue like the others, placed after what is already waiting.
    GTVPool entry;
    entry.Kind = kTVClose;
    Logic.TVPool.Add(entry);
    return OK;
}

int32 GMission::TvWaitMs()
{
    // The sum is kept in 64 bits because several long entries could wrap a 32-bit one. The result
    // is capped at the largest int32.
    uint64 ms = 0;
    for (const GTVPool& entry : Logic.TVPool)
        ms += entry.RemainingTime;
    return ms > 0x7FFFFFFFu ? 0x7FFFFFFF : int32(ms);
}

// --- Camera and movies -----------------------------------------------------

int GMission::PlayCameraCurve(int32 curve, int32 argument, int32 ms, bool flag)
{
    // The camera flies the curve until the given time or the curve's end,
    // whichever comes first.
    const int32 length =
        World.CameraCurves.IsValidIndex(curve) ? int32(World.GetCameraCurveLength(curve) * 1000.0f) : 0;
    // The flight's clock starts here even if a movie holds the camera back, so the time left does
    // not depend on what is being shown. An invalid curve has length 0 and gives a flight of 0 ms.
    FlightStartFrame = Logic.GetFrame();
    FlightMs = ms > 0 && ms < length ? ms : length > 0 ? length : 0;
    if (!Logic.GetCallback().IsMoviePlaying())
    {
        World.StartCinematicCamera(curve, argument, float(ms) * 0.001f, flag);
        return OK;
    }
    // There is room for one waiting flight: a later call during the same movie replaces it. The
    // time is kept as given, not as shortened for FlightMs.
    CinematicPending = 1;
    CinematicArgs[0] = curve;
    CinematicArgs[1] = argument;
    CinematicDurationMs = ms;
    CinematicFlag = flag ? 1 : 0;
    return OK;
}

int GMission::StopCameraCurve()
{
    // With a length of 0, CameraCurveTimeLeftMs answers 0 from now on.
    FlightMs = 0;
    if (World.IsCinematicPlaying())
        World.EndCinematicCamera();
    return OK;
}

int32 GMission::CameraCurveTimeLeftMs()
{
    // At 20 frames a second a frame is 50 ms: after 10 frames of a 3000 ms flight 500 ms are
    // played and 2500 are left. The product is formed in 64 bits, since a large frame number times
    // 1000 would overflow an int32.
    const int64 played = (int64(Logic.GetFrame()) - FlightStartFrame) * 1000 / 20;
    return played < FlightMs ? int32(FlightMs - played) : 0;
}

void GMission::StartPendingCinematic()
{
    const bool moviePlaying = Logic.GetCallback().IsMoviePlaying();
    // After the movie the objective markers show again, unless a camera
    // flight waits to be played after it.
    if (MarkersWaitForMovie && !moviePlaying)
    {
        MarkersWaitForMovie = false;
        if (!CinematicPending)
            Logic.ShowTargetMarkers = 1;
    }
    if (!CinematicPending || moviePlaying)
        return;
    // Cleared so that the flight starts once and not again on the next call.
    CinematicPending = 0;
    World.StartCinematicCamera(CinematicArgs[0], CinematicArgs[1], float(CinematicDurationMs) * 0.001f,
                               CinematicFlag != 0);
}

int GMission::PlayInGameMovie(int32 row)
{
    std::string key;
    if (!RowKey(row, key))
        return PARAM_Fail_InvalidValue;
    // The sound is skipped without a sound system, but the movie and its subtitles are still
    // requested.
    if (Presentation->HasSound())
        Presentation->PlaySound2D(("sounds/ingame/" + key + ".wav").c_str(), kDialogGroup);
    // The markers stay hidden until StartPendingCinematic finds the movie over;
    // MarkersWaitForMovie tells it that they are due.
    Logic.ShowTargetMarkers = 0;
    MarkersWaitForMovie = true;
    GGameLogicCallback& view = Logic.GetCallback();
    view.PlayMovie(("movies/ingame/" + key + ".bik").c_str());
    view.ShowSubtitle(("subtitles/" + key + ".sub").c_str());
    return OK;
}

int GMission::ShowHint(int32 number)
{
    const GArray<GBaseString<char>>& hints = GetGameVariables().Hints;
    // An unknown number shows nothing, and the script still gets OK.
    if (number >= 0 && number < hints.GetCount())
        Logic.GetCallback().ShowHint(hints[number].CStr());
    return OK;
}

// --- World -------------------------------------------------------------------

int GMission::SetWeather(int32 preset, int32 ms)
{
    if (!World.GetWeatherPresets().IsValidIndex(preset))
        return PARAM_Fail_InvalidWeatherIndex;
    World.SetSkyPreset(preset, float(ms) * 0.001f);
    return OK;
}

int GMission::PlayEffect(int32 effect, float x, float z)
{
    // The map's script effect names ("SCEN").
    if (effect < 0 || effect >= World.ScriptNames.GetCount())
        return PARAM_Fail_InvalidEffectIndex;
    GEngine* engine = GEngine::GetCurrent();
    GIScene* scene = GetWorldScene();
    // With no engine or scene there is nothing to draw on, but the action still succeeds. The
    // index is checked before this, so a bad one fails with or without a screen.
    if (engine == nullptr || scene == nullptr)
        return OK;
    uint32 prototype = 0;
    engine->LoadEffectPrototype(prototype, World.ScriptNames[effect].CStr());
    // The prototype was preset to 0, so 0 here means that none was loaded, and there is nothing to
    // start or release.
    if (prototype == 0)
        return OK;
    // The script gives only x and z; the height is taken from the ground, so the effect starts on
    // the terrain.
    scene->StartEffectAndForget(prototype, GVector3(x, World.GetGroundHeight(x, z), z), GVector3(0.0f, 1.0f, 0.0f),
                                0.0f);
    engine->ReleaseEffectPrototype(prototype);
    return OK;
}

// --- Each rendered frame -------------------------------------------------------

void GMission::PlayMusicList()
{
    const GArray<GBaseString<char>>& list = GetMissionVariables().MusicPlaylist;
    if (!Presentation->HasSound() || list.GetCount() == 0)
        return;
    if (!MusicStarted || !Presentation->IsMusicTrackPlaying())
    {
        // The first track is the one MusicIndex already names; later ones move on and wrap, so in
        // a list of three index 2 is followed by 0. The range test after it catches an index that
        // does not fit this list.
        if (MusicStarted)
            MusicIndex = MusicIndex + 1 < list.GetCount() ? MusicIndex + 1 : 0;
        if (MusicIndex < 0 || MusicIndex >= list.GetCount())
            MusicIndex = 0;
        Presentation->StartMusicTrack(list[MusicIndex].CStr());
        MusicStarted = 1;
    }
    // Set on each call and not just at a new track, so a track that has just started takes the
    // volume the fade has reached.
    Presentation->SetMusicVolume(MusicVolume);
}

void GMission::IdleChatter()
{
    const int32 frame = Logic.GetFrame();
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = World.GetUnit(i);
        // Only a living unit of the local player whose time has come gets past this test.
        if (unit == nullptr || frame < unit->NextIdleSpeechFrame || unit->Dying || !World.IsLocalPlayer(unit->Player))
            continue;
        const GPUnit* prototype = unit->GetPrototype();
        const GUnit* container = IsUsedUnit(unit->OwnerUnitIdx) ? World.GetUnit(unit->OwnerUnitIdx) : nullptr;
        // Infantry inside a mobile vehicle keeps quiet. The prototypes are tested for null before
        // they are asked anything.
        const bool riding = prototype != nullptr && prototype->IsInfantry() && container != nullptr &&
                            container->GetPrototype() != nullptr && container->GetPrototype()->IsMobileVehicle();
        if (!riding)
            Speech(i, kIdleSpeechEvent, false);
        // Silent riders get a new time as well; otherwise they would stay due on every frame and
        // speak the moment they got out.
        unit->ScheduleIdleSpeech();
    }
}

void GMission::UpdatePerFrame()
{
    PlayMusicList();
    IdleChatter();
    RefreshSpeechQueue();
}

// --- The actions -----------------------------------------------------------------

bool GMission::RunPresentationAction(const sContext& context, const cAction& action, int& result)
{
    sValue p[3];
    // Resolves the first n parameters into p and stops at the first failure, whose code becomes
    // the action's result. The cases read p only after OK, as later entries may not have been
    // filled.
    auto need = [&](size_t n) -> int {
        for (size_t i = 0; i < n; ++i)
            if (int r = ResolveActionParam(context, action, i, p[i]); r != OK)
                return r;
        return OK;
    };
    // An absent parameter takes the fallback. The camera actions use 0 for the time, which means
    // the whole curve.
    auto optional = [&](size_t index, int32 fallback) {
        return ResolveOptional(context, action.Params, index, sValue::Make(VT_Int, fallback)).Data;
    };
    const uint32 opcode = action.Opcode;
    switch (opcode)
    {
    case 149:
        result = Logic.ScriptStartSatelliteSweep();
        return true;
    case 152:
        result = need(1);
        if (result == OK)
            result = TVPlayMovie(p[0].Data);
        return true;
    case 153:
        result = need(1);
        if (result == OK)
            result = TVShowCameraCurve(p[0].Data, optional(1, -1), optional(2, 0));
        return true;
    case 154:
        result = need(1);
        if (result == OK)
            result = TVShowUnit(p[0].Data, optional(1, -1));
        return true;
    case 155:
        result = need(1);
        if (result == OK)
            result = TVWait(p[0].Data);
        return true;
    case 158:
        result = TVClose();
        return true;
    case 156:
        result = Logic.RemoveFirstTVEntry();
        return true;
    case 157:
        Logic.ClearTVPool();
        result = OK;
        return true;
    case 133:
        result = need(1);
        if (result == OK)
            result = PlayCameraCurve(p[0].Data, optional(1, -1), optional(2, 0), optional(3, 0) != 0);
        return true;
    case 165:
        result = StopCameraCurve();
        return true;
    case 135:
        result = need(1);
        if (result == OK)
            World.SetCameraTarget(p[0].PointX(), p[0].PointY());
        return true;
    case 134:
        result = need(1);
        if (result == OK)
            result = PlayInGameMovie(p[0].Data);
        return true;
    case 166:
        result = need(1);
        if (result == OK)
            result = ShowHint(p[0].Data);
        return true;
    case 60:
        result = need(2);
        if (result == OK)
            result = SetWeather(p[0].Data, p[1].Data);
        return true;
    case 77:
        result = need(2);
        if (result == OK)
            result = PlayEffect(p[0].Data, p[1].PointX(), p[1].PointY());
        return true;
    default:
        // False says that the opcode is not handled here, and result is left untouched. A known
        // opcode returns true even when its action failed, with the error in result.
        return false;
    }
}
