// The objectives' state machine: activation, failure, completion, their
// announcements, the reward and the end of the mission for team 1.

#include "core/dstruct/Localizer.h"
#include "game/mission/Mission.h"
#include "game/mission/ObjectiveMarkers.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/World.h"

using namespace Script;

namespace
{
// Moves objectives between Status 1 (active), 2 (completed) and 3 (failed), and ends the mission
// for the players of team 1. Each change is announced through the message log. ObjectiveMarkers
// lists the location targets that are marked, next to the markers made in Logic, and both must be
// changed together because the saved game is written from the list. A failed objective that is not
// secondary loses the mission; a completion wins it once no objective of Type 0 is left open.
constexpr int32 kSpeechNewObjective = 36;
constexpr int32 kSpeechObjectiveFailed = 37;
constexpr int32 kSpeechMissionFailed = 38;
// The controller of a player whose mission is over.
constexpr int32 kControllerDone = 2;
} // namespace

void GMission::Announce(int32 objective, const char* header, int32 colour, bool description)
{
    if (!ShowObjectiveMessages)
        return;
    const GLocalizer& localizer = GLocalizer::Get();
    const GWObjective& record = World.Objectives[objective];
    AddMessage(localizer.Lookup(header), colour);
    AddMessage(record.LocalizedShortName, 0);
    AddMessage(localizer.Lookup(""), 0);
    if (description)
        AddMessage(record.LocalizedDescription, 0);
    AddBlankMessageLine();
}

int GMission::ActivateObjective(int32 objective, bool all)
{
    if (!IsUsedObjective(objective))
        return PARAM_Fail_InvalidObjectiveIndex;
    GWObjective& record = World.Objectives[objective];
    // An active objective is not announced again. One that was completed or has failed passes this
    // test and becomes active once more.
    if (record.Status == 1)
        return OK;
    ObjectivesChanged = 1;
    Announce(objective, "KEY_Msg_NewMissionObjective", record.Type == 1 ? 6 : 2, true);
    record.Status = 1;
    // Without all, just the first target is marked, and an objective with no targets gives a count
    // of 0.
    const int32 count = all ? record.Targets.GetCount() : (record.Targets.GetCount() > 0 ? 1 : 0);
    for (int32 t = 0; t < count; ++t)
    {
        GAObjectiveTarget& target = record.Targets[t];
        // Only a target with a valid location may enter ObjectiveMarkers: saving the markers uses
        // Indx to look up the location without another test.
        if (target.Type != 0 || !World.Locations.IsValidIndex(target.Indx))
            continue;
        ObjectiveMarkers.emplace_back(objective, t);
        const GWLocation& place = World.Locations[target.Indx];
        CreateObjectiveMarker(Logic, record, objective, t, GVector2(place.Centre[0], place.Centre[1]));
        target.Visible = true;
    }
    Speech(-1, kSpeechNewObjective, false);
    return OK;
}

void GMission::EndMissionForTeam1(int32 objective, bool won)
{
    const GLocalizer& localizer = GLocalizer::Get();
    for (int32 p = 0; p < GGameLogic::kPlayerCount; ++p)
    {
        GPlayer& player = World.GetPlayer(p);
        if (player.Team != 1)
            continue;
        // The outcome is written for each player of team 1, while the messages and the speech
        // below are for the local player alone. On a loss ResultCode names the objective that
        // failed; on a win it is -2.
        player.SlotState = won ? 2 : 3;
        player.ResultCode = won ? -2 : objective;
        // The campaign's verdict is what ends the mission on the screen.
        if (GCampaign* campaign = GetCurrentCampaign())
            campaign->SetMissionResult(won ? 0 : 1);
        player.ControllerType = kControllerDone;
        if (p != World.GetLocalPlayer())
            continue;
        AddMessage(localizer.Lookup(won ? "KEY_Msg_MissionCompleted" : "KEY_Msg_MissionFailed"), won ? 3 : 1);
        AddMessage(localizer.Lookup(""), 0);
        AddBlankMessageLine();
        if (!won)
            Speech(-1, kSpeechMissionFailed, false);
    }
}

int GMission::FailObjective(int32 objective)
{
    if (!IsUsedObjective(objective))
        return PARAM_Fail_InvalidObjectiveIndex;
    GWObjective& record = World.Objectives[objective];
    // Only an active objective can fail, so a second call neither repeats the announcement nor
    // ends the mission again.
    if (record.Status != 1)
        return OK;
    ObjectivesChanged = 1;
    Announce(objective, "KEY_Msg_ObjectiveFailed", 1, false);
    record.Status = 3;
    HideObjectiveTargets(objective, -1);
    // A secondary objective never ends the mission.
    if (record.Type != 1)
        EndMissionForTeam1(objective, false);
    Speech(-1, kSpeechObjectiveFailed, false);
    return OK;
}

int GMission::CompleteObjective(int32 objective)
{
    if (!IsUsedObjective(objective))
        return PARAM_Fail_InvalidObjectiveIndex;
    GWObjective& record = World.Objectives[objective];
    // Type 2 cannot be completed, though FailObjective accepts it.
    if (record.Type == 2)
        return PARAM_Fail_InvalidObjectiveType;
    ObjectivesChanged = 1;
    Announce(objective, "KEY_Msg_ObjectiveCompleted", 3, false);
    // The reward is paid only on the step into Status 2. Completing the objective again repeats
    // the announcement but pays nothing. Status 1 is not required, so an objective that was never
    // activated can be completed.
    if (record.Status != 2)
    {
        for (int32 p = 0; p < GGameLogic::kPlayerCount; ++p)
        {
            GPlayer& player = World.GetPlayer(p);
            if (player.Team != 1)
                continue;
            player.AddMoney(record.Reward, uint32(p));
            // The money has already gone to this player; what is skipped here is just the message,
            // which needs a positive reward and the local player.
            if (record.Reward <= 0 || p != World.GetLocalPlayer())
                continue;
            AddMoneyLines(record.Reward);
        }
    }
    record.Status = 2;
    HideObjectiveTargets(objective, -1);
    // One open objective of Type 0 keeps the mission going; the other types do not hold up the
    // win. Status must be set to 2 before this loop, or the objective just completed would count
    // as open.
    for (int i = World.Objectives.FindNextUsed(-1); i >= 0; i = World.Objectives.FindNextUsed(i))
        if (World.Objectives[i].Type == 0 && World.Objectives[i].Status != 2)
            return OK;
    EndMissionForTeam1(-2, true);
    return OK;
}

int GMission::ShowObjectiveTarget(int32 objective, int32 target)
{
    if (!IsUsedObjective(objective))
        return PARAM_Fail_InvalidObjectiveIndex;
    GWObjective& record = World.Objectives[objective];
    if (target < 0 || target >= record.Targets.GetCount())
        return PARAM_Fail_InvalidValue;
    GAObjectiveTarget& shown = record.Targets[target];
    if (shown.Visible)
        return OK;
    // A target that is no valid location gets no marker, yet it is announced below.
    if (shown.Type == 0 && World.Locations.IsValidIndex(shown.Indx))
    {
        ObjectiveMarkers.emplace_back(objective, target);
        const GWLocation& place = World.Locations[shown.Indx];
        CreateObjectiveMarker(Logic, record, objective, target, GVector2(place.Centre[0], place.Centre[1]));
        shown.Visible = true;
    }
    Announce(objective, "KEY_Msg_ObjectiveTargetAdded", record.Type == 1 ? 6 : 2, false);
    return OK;
}

int GMission::HideObjectiveTargets(int32 objective, int32 target)
{
    if (!IsUsedObjective(objective))
        return PARAM_Fail_InvalidObjectiveIndex;
    Logic.RemoveObjectiveTargets(objective, target);
    // A target of -1 stands for the whole objective. The list is trimmed along with the markers in
    // Logic, as a pair left here would be saved and its marker made again on loading.
    std::erase_if(ObjectiveMarkers, [&](const std::pair<int32, int32>& marker) {
        return marker.first == objective && (target == -1 || marker.second == target);
    });
    return OK;
}
