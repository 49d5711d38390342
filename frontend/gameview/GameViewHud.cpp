// The game view's HUD data, its side image, money text and chat box, the
// message log's appends and the end of a mission.

#include "frontend/gameview/GameViewForm.h"

#include <algorithm>
#include <cstdio>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/include/LayoutTypes.h"
#include "frontend/SuperWindow.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/view/hud/GameResources.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/Objective.h"
#include "game/world/base/World.h"
#include "gui/EditBox.h"
#include "gui/SkinInfo.h"
#include "gui/TextBox.h"

namespace
{
// BuildSideImageAndChat loads this through the engine as a font sheet and shows the sheet's image
// 0.
constexpr const char* kSideImage = "menu/panel/widescreen_sidepanel.gui";
} // namespace

GGamePanel::GSheets GGameViewForm::HudSheets()
{
    using namespace GameResources;
    GGamePanel::GSheets sheets;
    sheets.Minimap = GetSheet(GameMinimapWidgetInfo);
    sheets.Info = GetSheet(GameInfoWidgetInfo);
    sheets.Command = GetSheet(GameCommandWidgetInfo);
    sheets.Buy = GetSheet(GameBuyWidgetInfo);
    sheets.Skill = GetSheet(GameSkillWidgetInfo);
    sheets.Upper = GetSheet(GameUpperPanelWidgetInfo);
    return sheets;
}

// The sheet is loaded before the frame takes its image from it, and the placement comes last
// because it measures the finished frame and moves the chat box. The box stays hidden after being
// built.
void GGameViewForm::BuildSideImageAndChat()
{
    if (GEngine* engine = GEngine::GetCurrent())
        engine->LoadFont(SideImageSheet, kSideImage);
    Layout().CreateFrame(SideImage, GFrameKinds::KindImage, GetFrame(), 0, 0, 0, 0, 5);
    Layout().SetImage(SideImage, SideImageSheet, 0);
    // Behind the panels.
    Layout().SetVisible(SideImage, true);
    ChatBox = new GEditBox();
    InsertChild(ChatBox);
    ChatBox->Create(GWidgetResources::GetFont(STD_FONT_MEDIUM), true, false);
    ChatBox->Show(false);
    PlaceSideImageAndChat();
}

// The image is centred on the view's bottom edge: in a view 1920 by 1080, an image 1600 by 200
// goes to x 160, y 880. The chat box is 24 high and starts 30 above the info panel's height, which
// leaves a gap of 6. The info panel needs its final size and x before this runs.
void GGameViewForm::PlaceSideImageAndChat()
{
    if (SideImage != 0)
    {
        int w = 0, h = 0;
        Layout().GetSize(SideImage, w, h);
        Layout().SetPosition(SideImage, (Width - w) / 2, Height - h);
    }
    if (ChatBox != nullptr)
        ChatBox->SetRect(InfoPanel.GetX(), Height - InfoPanel.GetHeight() - 30, InfoPanel.GetWidth(), 24);
}

// Works on a view that was only partly built and can be called again, since each handle is tested
// and then cleared. Layout and engine are looked up and checked here as either may already be
// gone. The frame goes before the sheet whose image it shows.
void GGameViewForm::DestroySideImage()
{
    if (SideImage != 0)
        if (GILayout* layout = GLayout::GetCurrent())
            layout->DestroyFrame(SideImage);
    SideImage = 0;
    if (SideImageSheet != 0)
        if (GEngine* engine = GEngine::GetCurrent())
            engine->ReleaseFont(SideImageSheet);
    SideImageSheet = 0;
    delete ChatBox;
    ChatBox = nullptr;
    for (GHudLabel& label : OrderLabels)
        label.Destroy();
}

// The order of steps matters: the chosen equipment goes into Purchase before the sources are read,
// and the collected HudState then feeds the match, the mouse's placement circle and the money
// text.
void GGameViewForm::CollectHud()
{
    GHudSources sources;
    sources.World = Mission.GetWorld();
    sources.Logic = Mission.GetLogic();
    GMission* mission = Mission.GetMission();
    sources.ObjectivesChanged = mission != nullptr ? &mission->ObjectivesChanged : nullptr;
    // The equipment chosen for the order; a row closed or choosing
    // equipment for the selection leaves the order none.
    const bool orderRow = InfoPanel.IsChoiceRowShown() && InfoPanel.IsPickMode();
    Purchase.EquipmentName = orderRow ? InfoPanel.GetSelectedName() : GBaseString<char>();
    sources.Purchase = &Purchase;
    int32 count = 0;
    CollectHudData(sources, HudState, ObjectiveList, count);
    GGameLogic* logic = Mission.GetLogic();
    // With no logic the pending count is zero. It is a variable and not a literal so that both
    // arms of the conditional below name a variable.
    int32 noLogic = 0;
    Purchase.Match(HudState.Reinforcements, logic != nullptr ? logic->LocalPendingUnits : noLogic);
    // Orders land and supports are called round the offering hero.
    if (Mouse != nullptr)
    {
        Mouse->PlacementCenter[0] = HudState.PlacementCenter[0];
        Mouse->PlacementCenter[1] = HudState.PlacementCenter[1];
        // The HUD state has one radius, which serves as both limits.
        Mouse->PlacementRadius = HudState.DropRadius;
        Mouse->DropRadius = HudState.DropRadius;
    }
    char money[32];
    std::snprintf(money, sizeof money, "%d K", HudState.Money);
    Layout().SetTextA(Frames.GetMoneyFrame(), GWidgetResources::GetFont(STD_FONT_MEDIUM), 0, money);
}

// Nothing is marked as shown while the log or the mission is missing, so messages that arrive
// meanwhile are appended on a later call.
void GGameViewForm::AppendMessages()
{
    GMission* mission = Mission.GetMission();
    if (MessageLog == nullptr || mission == nullptr)
        return;
    const int32 count = mission->GameMessageCount();
    // Messages are numbered from the first one sent, but the array starts after the dropped ones.
    // With 120 sent, 20 dropped and 110 shown, numbers 110 to 119 are read from indices 90 to 99.
    // With only 10 shown, reading starts at number 20, index 0, as the older ones are gone.
    const int32 first = std::max(ShownMessageCount, mission->GameMessagesDropped);
    for (int32 i = first; i < count; ++i)
    {
        const GGameMessage& message = mission->GameMessages[size_t(i - mission->GameMessagesDropped)];
        MessageLog->AddText(GWideString(message.Text), message.Colour);
    }
    // Without a new message the log keeps its scroll position, so a player reading older lines is
    // not pulled to the end.
    if (count > ShownMessageCount)
    {
        ShownMessageCount = count;
        // The newest message in view when the log opens.
        MessageLog->ScrollIntoView(MessageLog->GetItemCount() - 1);
    }
}

GWideString GGameViewForm::EndMissionText() const
{
    const GWorld* world = Mission.GetWorld();
    if (world == nullptr)
        return GWideString();
    const int32 code = world->GetPlayer(world->GetLocalPlayer()).ResultCode;
    // This picks the heading's key and also guards the array access below: a negative or unused
    // code gives the heading alone.
    const bool inUse = code >= 0 && world->Objectives.IsValidIndex(code);
    GWideString text = GLocalizer::Get().Lookup(GameViewRules::EndMissionKey(code, inUse));
    if (inUse)
    {
        const GWObjective& objective = world->Objectives[code];
        text += GWideString(u"\n") + GWideString(objective.LocalizedShortName) + GWideString(u"\n") +
                GWideString(objective.LocalizedDescription);
    }
    return text;
}

// The result is false on every path, also when the end screen has just been opened;
// EndMissionShown is what records that.
bool GGameViewForm::LeaveWhenMissionOver()
{
    GWorld* world = Mission.GetWorld();
    GGameLogic* logic = Mission.GetLogic();
    if (EndMissionShown || world == nullptr || logic == nullptr)
        return false;
    const GCampaign* campaign = GetCurrentCampaign();
    const bool competitive = logic->IsMultiplayer() && !logic->IsCooperative();
    // Without a campaign the map state is passed as 0. The question whether all players are done
    // is put to the logic only in a competitive game.
    if (!GameViewRules::IsMissionEndShown(campaign != nullptr ? int32(campaign->MapState) : 0,
                                          world->GetPlayer(world->GetLocalPlayer()).SlotState, competitive,
                                          competitive && logic->IsMissionOverForAllPlayers()))
        return false;
    // Set before the screen opens, so that later calls return early and cannot open a second one.
    EndMissionShown = true;
    logic->SetSpeed(0, true);
    ShowEndMission();
    return false;
}
