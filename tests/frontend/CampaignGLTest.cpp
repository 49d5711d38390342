// The campaign a new player meets, on the real main window (OpenGL, off
// screen) with injected input: the start menu's difficulty form, the first
// map's intro, the hero pool, the mission won, the outro and the
// debriefing, the second map with the promoted hero; and a lost map's easy
// restart. Pictures: build/pictures/campaign_*.tga.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frontend/GameViewGLFixture.h"
#include "engine/scene/Model.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/GameVariables.h"
#include "gui/Label.h"
#include "gui/SkinInfo.h"

namespace
{
// Each shown hero row's texts as drawn: a text frame takes its text's
// size, so where a text ends is its frame's right edge, measured against
// what it must not run into. The unit name and the next-level caption lie
// right of the photo and end before the skill panel; the hero's name lies
// below the photo, ends before the panel and inside the row.
void ExpectHeroRowsClear(GHeroList& list)
{
    GILayout& layout = *GEngine::GetCurrent()->GetLayout();
    struct GBox
    {
        int X = 0, Y = 0, W = 0, H = 0;
    };
    const auto box = [&](uint32 frame)
    {
        GBox b;
        layout.GetPosition(frame, b.X, b.Y);
        layout.GetSize(frame, b.W, b.H);
        return b;
    };
    int shown = 0;
    for (int32 i = 0; i < list.GetItemCount() && list.GetRow(i) != nullptr; ++i)
    {
        const GHeroRow row = list.MakeRow(list.GetItem(i));
        if (!row.Details)
            continue;
        ++shown;
        const GHeroDrawItem& drawn = *list.GetRow(i);
        SCOPED_TRACE(Narrow(row.DisplayName));
        const GBox photo = box(drawn.GetPhotoFrame());
        const GBox panel = box(drawn.GetPanelFrame());
        const GBox name = box(drawn.GetNameFrame());
        const GBox hero = box(drawn.GetHeroNameFrame());
        ASSERT_GT(name.W, 0);
        ASSERT_GT(panel.W, 0);
        EXPECT_GE(name.X, photo.X + photo.W) << "the unit name over the photo";
        EXPECT_LE(name.X + name.W, panel.X) << "the unit name under the skill panel";
        if (row.ShowBar)
        {
            const GBox caption = box(drawn.GetCaptionFrame());
            EXPECT_LE(caption.X + caption.W, panel.X) << "the next-level caption under the skill panel";
        }
        // A soldier promoted at the debriefing has no name of his own yet.
        if (row.HeroName.IsEmpty())
            continue;
        ASSERT_GT(hero.W, 0);
        EXPECT_GE(hero.Y, photo.Y + photo.H) << "the hero's name over his photo";
        EXPECT_LE(hero.X + hero.W, panel.X) << "the hero's name under the skill panel";
        EXPECT_LE(hero.Y + hero.H, drawn.GetHeight()) << "the hero's name past the row's edge";
    }
    EXPECT_GT(shown, 0);
}

// The debriefing reads as laid out: every statistic's value ends inside
// the statistics' panel, clear of its caption; Leave and Continue stand
// inside the form and apart; each hero row's texts stay clear of its photo
// and skill panel.
void ExpectPromotionViewLaidOut(GPromotionView& view)
{
    GIEngine& engine = *GEngine::GetCurrent();
    GWidget* panel = view.GetChild(0);
    ASSERT_NE(panel, nullptr);
    const uint32 medium = GWidgetResources::GetFont(STD_FONT_MEDIUM);
    auto textWidth = [&](uint32 font, const GWideString& text)
    { return engine.GetTextWidth(font, text.CStr(), int(text.GetLength())); };
    // Each value with its caption.
    const int32 values[][2] = {{12, 40}, {13, 41}, {18, 42}, {19, 43}, {20, 44},
                               {21, 45}, {25, 46}, {26, 47}, {27, 48}};
    for (const auto& pair : values)
    {
        SCOPED_TRACE(pair[0]);
        auto* value = dynamic_cast<GLabel*>(view.GetChild(pair[0]));
        auto* caption = dynamic_cast<GLabel*>(view.GetChild(pair[1]));
        ASSERT_NE(value, nullptr);
        ASSERT_NE(caption, nullptr);
        const int width = textWidth(medium, value->GetText());
        ASSERT_GT(width, 0);
        const int left = value->GetAlign() == 1 ? value->GetX() + value->GetWidth() - width : value->GetX();
        EXPECT_LE(left + width, panel->GetX() + panel->GetWidth());
        EXPECT_GE(left, caption->GetX() + textWidth(medium, caption->GetText()) + 4);
    }
    GWidget* leave = view.GetChild(GPromotionView::ButtonLeave);
    GWidget* next = view.GetChild(GPromotionView::ButtonContinue);
    ASSERT_NE(leave, nullptr);
    ASSERT_NE(next, nullptr);
    for (GWidget* button : {leave, next})
    {
        EXPECT_GE(button->GetX(), 0);
        EXPECT_LE(button->GetX() + button->GetWidth(), view.GetWidth() - 4);
        EXPECT_LE(button->GetY() + button->GetHeight(), view.GetHeight());
    }
    EXPECT_LE(leave->GetX() + leave->GetWidth(), next->GetX());
    for (GHeroList* list : {&view.GetCandidateList(), &view.GetRosterList()})
        ExpectHeroRowsClear(*list);
}

// The real campaigns, saved-game headers, map records and game variables
// behind the fakes of the rest of the front end.
class GCampaignServices : public GFakeGameServices
{
public:
    using GFakeGameServices::GFakeGameServices;
    GCampaign* CreateCampaign(int32 kind, const char* name) override { return Real.CreateCampaign(kind, name); }
    bool ReadSaveHeader(const char* directory, const char* fileName, GSaveHeader& header) override
    {
        return Real.ReadSaveHeader(directory, fileName, header);
    }
    GBaseString<char> GetCampaignStartMap() override { return Real.GetCampaignStartMap(); }
    GBaseString<char> GetTutorialMap() override { return Real.GetTutorialMap(); }
    GBaseString<char> GetIntroMovie(const char* mapName) override { return Real.GetIntroMovie(mapName); }
    bool LoadMapWorldRecord(const char* mapName) override { return Real.LoadMapWorldRecord(mapName); }

private:
    GGameServices Real;
};

// The game's own variables for one test, the defaults again afterwards.
struct GLoadedGameVariables
{
    GLoadedGameVariables() { GGameVariables::Load(); }
    ~GLoadedGameVariables() { GetGameVariables() = Kept; }
    GGameVariables Kept = GetGameVariables();
};

// The services outlive the main window, which calls them as it closes.
class CampaignGLTest : public GameViewGLTest
{
protected:
    // The mission's message lines at the lower left: each line's frame
    // shown, and text drawn there against the same frame without them
    // (pictures NAME and NAME_no_lines; `shown` keeps the first).
    void ExpectMessageLinesShown(GGameViewForm& view, GMission& mission, const std::string& name, GImage& shown)
    {
        const GHudFrames& frames = view.GetHudFrames();
        GILayout& layout = *GEngine::GetCurrent()->GetLayout();
        ASSERT_FALSE(mission.MessageLines.empty());
        ASSERT_GE(frames.GetMessageLineCount(), int(mission.MessageLines.size()));
        for (int i = 0; i < int(mission.MessageLines.size()); ++i)
            EXPECT_TRUE(layout.IsVisible(frames.GetMessageLineFrame(i))) << i;
        GImage hidden;
        Shoot(name.c_str(), shown);
        mission.ShowMessageLines(false);
        Frame();
        Shoot((name + "_no_lines").c_str(), hidden);
        mission.ShowMessageLines(true);
        const int top = GMission::kMessageY - GMission::kMessageStep * int(mission.MessageLines.size());
        int text = 0;
        for (int y = std::max(0, top); y < GMission::kMessageY + GMission::kMessageStep; ++y)
            for (int x = GMission::kMessageX; x < GMission::kMessageX + GMission::kMessageWidth; ++x)
                text += Difference(shown, hidden, x, y) > 60 ? 1 : 0;
        EXPECT_GT(text, 40) << "no message text at the lower left";
    }
    // A left click at a point of a widget (its own pixels). The offsets of
    // its parents count up to the main window, whose own position is where
    // it sits on the screen (the middle of an X display, 0 off screen).
    void ClickAt(GWidget* widget, int x, int y)
    {
        ASSERT_NE(widget, nullptr);
        for (GWidget* w = widget; w->GetParent() != nullptr; w = w->GetParent())
        {
            x += w->GetX();
            y += w->GetY();
        }
        // Reference pixels to the client's.
        int refW = 0, refH = 0, w = 0, h = 0;
        Shell->GetReferenceSize(refW, refH);
        Shell->GetClientSize(w, h);
        ClickDesktopClient(x * w / refW, y * h / refH);
    }
    void ClickDesktopClient(int x, int y)
    {
        MoveTo(x, y);
        Platform::GInputEvent event;
        event.Type = Platform::GInputEvent::Kind::ButtonDown;
        event.X = x;
        event.Y = y;
        Inject(event);
        event.Type = Platform::GInputEvent::Kind::ButtonUp;
        Inject(event);
        Shell->Draw();
    }
    void ClickChild(GWidget* form, int32 id)
    {
        ASSERT_NE(form, nullptr);
        GWidget* child = form->FindChild(id);
        ASSERT_NE(child, nullptr) << id;
        ASSERT_TRUE(child->IsEnabled() && child->IsVisible()) << id;
        ClickAt(child, child->GetWidth() / 2, child->GetHeight() / 2);
    }
    void EndMovie()
    {
        ASSERT_TRUE(Shell->IsMoviePlaying());
        Clock.Now += 10000;
        for (int i = 0; i < 20 && Shell->IsMoviePlaying(); ++i)
            Frame();
        ASSERT_FALSE(Shell->IsMoviePlaying());
    }
    // From the main menu's Start through the difficulty form's Normal to
    // the first map's intro.
    // The window with the game's resources and units at the main menu,
    // past the first run's new player.
    GSuperWindow& MainMenuOfAFirstRun()
    {
        SetGameServices(&CampaignServices);
        Variables = std::make_unique<GLoadedGameVariables>();
        GSuperWindow& shell = Start(1024, 768);
        GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
        SkinLoaded = true;
        UseUnitPrototypes();
        shell.OpenMainMenu();
        PressKey(0x1C); // the first run's new player
        return shell;
    }
    void NewCampaignFromTheMenus()
    {
        GSuperWindow& shell = MainMenuOfAFirstRun();
        ASSERT_EQ(shell.GetAddUserForm(), nullptr);
        Click(shell.GetMainMenu(), 0);
        Click(shell.GetSubMenu(), 0);
        ASSERT_NE(dynamic_cast<GDifficultyForm*>(shell.GetContentForm()), nullptr);
        Click(shell.GetContentForm(), GDifficultyForm::ButtonNormal);
        ASSERT_NE(GetCurrentCampaign(), nullptr);
    }

    GCampaignServices CampaignServices{&Calls};
    // Loaded once the search paths are set.
    std::unique_ptr<GLoadedGameVariables> Variables;
};

const GHeroInfo* FindHero(const GArray<GHeroInfo>& roster, const GWideString& name)
{
    for (const GHeroInfo& entry : roster)
        if (entry.Hero.HeroName == name)
            return &entry;
    return nullptr;
}

std::vector<std::u16string> HeroNames(GHeroList& list)
{
    std::vector<std::u16string> names;
    for (int32 i = 0; i < list.GetItemCount(); ++i)
        names.emplace_back(list.GetItem(i).Hero.HeroName.CStr());
    return names;
}
} // namespace

// The campaign a new player meets: from the start menu's difficulty form
// through the first map's intro, the hero pool over the loading screen
// (add, remove, add again, confirm), the mission played with the chosen
// heroes and won by the cheat typed into the chat line, the end message,
// the outro, the debriefing (promote, undo, promote, continue), the second
// map's intro and its hero pool listing the promoted soldier, and back to
// the menus. Pictures: build/pictures/campaign_*.tga.
TEST_F(CampaignGLTest, FromTheMenusThroughTwoMapsWithItsHeroes)
{
    NewCampaignFromTheMenus();
    GSuperWindow& shell = *Shell;
    // A click on an item's row, wherever the list is scrolled.
    auto clickRow = [&](GHeroList& list, int32 item)
    {
        const int32 row = item - list.GetTopIndex();
        ASSERT_TRUE(row >= 0 && row < list.GetVisibleLines()) << item;
        ClickAt(&list, 150, GGenericListBox::Margin + GHeroList::kRowHeight * row + 50);
    };
    GCampaign* campaign = GetCurrentCampaign();
    ASSERT_NE(campaign, nullptr);
    EXPECT_EQ(campaign->Kind, GCampaign::KindSinglePlayer);
    EXPECT_EQ(campaign->GetDifficulty(), 1);
    EXPECT_EQ(campaign->GetName(), GBaseString<char>("maps/campaign/01 Landing.map"));
    GImage shot;
    Shoot("campaign_intro", shot);
    EndMovie();

    // The hero pool over the loading screen: the captain locked in the
    // squad with one free place, three heroes to choose from.
    auto* view = dynamic_cast<GGameViewForm*>(shell.GetGameView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    auto* pool = dynamic_cast<GHeroPool*>(view->GetModalSlot());
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetMaxHeroes(), 2);
    ASSERT_EQ(pool->GetSquadList().GetItemCount(), 2);
    EXPECT_TRUE(pool->GetSquadList().GetItem(0).Locked);
    EXPECT_EQ(pool->GetSquadList().GetItem(0).Hero.HeroName, GWideString(u"KEY_HERO_CAPTAIN"));
    EXPECT_TRUE(pool->GetSquadList().GetItem(1).IsEmptySlot());
    ASSERT_EQ(pool->GetPoolList().GetHeroCount(), 3);
    Shoot("campaign_hero_pool", shot);
    ExpectHeroRowsClear(pool->GetPoolList());
    ExpectHeroRowsClear(pool->GetSquadList());

    clickRow(pool->GetPoolList(), 0);
    ASSERT_EQ(pool->GetPoolList().GetSelection(), 0);
    const GWideString first = pool->GetPoolList().GetItem(0).Hero.HeroName;
    ClickChild(pool, GHeroPool::ButtonAdd);
    EXPECT_EQ(pool->GetSquadList().GetItem(1).Hero.HeroName, first);
    clickRow(pool->GetSquadList(), 1);
    ClickChild(pool, GHeroPool::ButtonRemove);
    EXPECT_TRUE(pool->GetSquadList().GetItem(pool->GetSquadList().GetItemCount() - 1).IsEmptySlot());
    EXPECT_EQ(pool->GetPoolList().GetHeroCount(), 3);
    clickRow(pool->GetPoolList(), 1);
    ASSERT_EQ(pool->GetPoolList().GetSelection(), 1);
    const GWideString chosen = pool->GetPoolList().GetItem(1).Hero.HeroName;
    ClickChild(pool, GHeroPool::ButtonAdd);
    ClickChild(pool, GHeroPool::ButtonConfirm);
    EXPECT_EQ(view->GetModalSlot(), nullptr);
    RunUntilMissionShows();

    // The mission runs with the captain and the chosen hero on the map.
    GWorld& world = *GetWorld();
    const GArray<GHeroInfo>& roster = *campaign->GetRoster();
    for (const GWideString& name : {GWideString(u"KEY_HERO_CAPTAIN"), chosen})
    {
        const GHeroInfo* hero = FindHero(roster, name);
        ASSERT_NE(hero, nullptr);
        EXPECT_TRUE(hero->Active);
        ASSERT_GE(hero->ActiveIndex, 0);
        // The map's hero slot, made again from the hero's own prototype
        // with his name.
        const GUnit* unit = world.GetUnit(hero->ActiveIndex);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(std::string(unit->ScriptID.CStr()).rfind("Hero ", 0), 0u);
        EXPECT_EQ(unit->GetPrototype()->FileName, hero->Hero.UnitName);
        const auto* soldier = dynamic_cast<const GInfantryUnit*>(unit);
        ASSERT_NE(soldier, nullptr);
        EXPECT_EQ(soldier->HeroName, name);
    }
    EXPECT_FALSE(FindHero(roster, first)->Active);
    // The chosen hero fights: his experience grows on the map and must
    // reach the debriefing's roster.
    const int32 chosenUnit = FindHero(roster, chosen)->ActiveIndex;
    const int32 earned = GetGameVariables().XpLevel_2 + 7;
    static_cast<GInfantryUnit*>(world.GetUnit(chosenUnit))->XP = float(earned);
    // The implicit objectives are there once the mission has started: the
    // civilians' count and the captain who must live.
    std::vector<int32> implicitTypes;
    for (int i = world.Objectives.FindNextUsed(-1); i >= 0; i = world.Objectives.FindNextUsed(i))
        if (world.Objectives[i].Type >= 3)
            implicitTypes.push_back(world.Objectives[i].Type);
    EXPECT_EQ(implicitTypes, (std::vector<int32>{4, 3}));
    EXPECT_EQ(campaign->MapState, GCampaign::MapRunning);
    Shoot("campaign_mission", shot);

    // The win cheat typed into the chat line.
    PressKey(0x1C);
    Platform::GInputEvent text;
    text.Type = Platform::GInputEvent::Kind::Text;
    text.Text = "mission over";
    Inject(text);
    PressKey(0x1C);
    Frame();
    EXPECT_EQ(campaign->MapState, GCampaign::MapCompleted);
    GEndMissionMessage* message = view->GetEndMissionMessage();
    ASSERT_NE(message, nullptr);
    Shoot("campaign_end_message", shot);
    Click(message, GEndMissionMessage::ButtonContinue);
    // The first map's outro, then the debriefing.
    Shoot("campaign_outro", shot);
    EndMovie();
    auto* promotion = dynamic_cast<GPromotionView*>(view->GetModalSlot());
    ASSERT_NE(promotion, nullptr);
    Shoot("campaign_promotion", shot);
    ExpectPromotionViewLaidOut(*promotion);
    // The heroes who fought keep their records, with what they earned.
    const GHeroInfo* fought = FindHero(*campaign->GetRoster(), chosen);
    ASSERT_NE(fought, nullptr) << "the chosen hero lost his record at the debriefing";
    EXPECT_TRUE(fought->Active);
    EXPECT_EQ(fought->Hero.XP, earned);
    ASSERT_NE(FindHero(*campaign->GetRoster(), GWideString(u"KEY_HERO_CAPTAIN")), nullptr);
    // The candidates' row beside its portrait.
    const int rowX = promotion->GetX() + promotion->GetCandidateList().GetX();
    const int rowY = promotion->GetY() + promotion->GetCandidateList().GetY();
    EXPECT_GT(CountNear(shot, rowX + 100, rowY + 95, rowX + 130, rowY + 104, 0x202010u, 10), 100);
    // The veteran of the landing party is the ranger slot's candidate.
    ASSERT_EQ(promotion->GetCandidateList().GetItemCount(), 1);
    const GHeroBaseInfo candidate = promotion->GetCandidateList().GetItem(0).Hero;
    EXPECT_FALSE(candidate.HeroName.IsEmpty());
    EXPECT_EQ(candidate.UnitName, GBaseString<char>("units/QZR - Infantry/Ranger Hero.unit"));
    clickRow(promotion->GetCandidateList(), 0);
    ClickChild(promotion, GPromotionView::ButtonPromote);
    EXPECT_EQ(promotion->GetCandidateList().GetItemCount(), 0);
    ClickChild(promotion, GPromotionView::ButtonUndo);
    ASSERT_EQ(promotion->GetCandidateList().GetItemCount(), 1);
    clickRow(promotion->GetCandidateList(), 0);
    ClickChild(promotion, GPromotionView::ButtonPromote);
    ClickChild(promotion, GPromotionView::ButtonContinue);
    const GHeroInfo* promoted = FindHero(*GetCurrentCampaign()->GetRoster(), candidate.HeroName);
    ASSERT_NE(promoted, nullptr);
    EXPECT_EQ(promoted->Hero.XP, GetGameVariables().XpLevel_4);
    EXPECT_FALSE(promoted->Active);

    // The second map's intro, then its hero pool lists the promoted
    // soldier beside the hero who fought on the first map.
    Shoot("campaign_second_intro", shot);
    EndMovie();
    view = dynamic_cast<GGameViewForm*>(shell.GetGameView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    campaign = GetCurrentCampaign();
    EXPECT_EQ(campaign->GetName(), GBaseString<char>("maps/campaign/02 River Crossing.map"));
    pool = dynamic_cast<GHeroPool*>(view->GetModalSlot());
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetMaxHeroes(), 3);
    std::vector<std::u16string> offered = HeroNames(pool->GetPoolList());
    const std::vector<std::u16string> squad = HeroNames(pool->GetSquadList());
    offered.insert(offered.end(), squad.begin(), squad.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), std::u16string(candidate.HeroName.CStr())), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), std::u16string(chosen.CStr())), offered.end());
    Shoot("campaign_second_pool", shot);
    ClickChild(pool, GHeroPool::ButtonConfirm);
    RunUntilMissionShows();
    EXPECT_EQ(campaign->MapState, GCampaign::MapRunning);

    // Escape, abort, to the menus.
    PressKey(0x01);
    ASSERT_TRUE(view->IsGameMenuOpen());
    Click(view->GetGameMenu(), GGameMenu::ButtonAbort);
    ASSERT_NE(dynamic_cast<GAbortMenu*>(view->GetSubForm()), nullptr);
    Click(view->GetSubForm(), GAbortMenu::ButtonToMenu);
    EXPECT_EQ(Shell->GetGameView(), nullptr);
    EXPECT_NE(Shell->GetMainMenu(), nullptr);
}

// A lost first map (the verdict the mission services give when a primary
// objective fails) ends without the outro; the debriefing offers the
// restart, the easy restart and the load, and the easy restart plays the
// map again at difficulty 0.
TEST_F(CampaignGLTest, LostMapOffersTheEasyRestart)
{
    NewCampaignFromTheMenus();
    EndMovie();
    auto* view = dynamic_cast<GGameViewForm*>(Shell->GetGameView());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(dynamic_cast<GHeroPool*>(view->GetModalSlot()), nullptr);
    ClickChild(view->GetModalSlot(), GHeroPool::ButtonConfirm);
    RunUntilMissionShows();
    GetCurrentCampaign()->SetMissionResult(1);
    Frame();
    GEndMissionMessage* message = view->GetEndMissionMessage();
    ASSERT_NE(message, nullptr);
    Click(message, GEndMissionMessage::ButtonContinue);
    EXPECT_FALSE(Shell->IsMoviePlaying()) << "no outro after a lost map";
    auto* promotion = dynamic_cast<GPromotionView*>(view->GetModalSlot());
    ASSERT_NE(promotion, nullptr);
    GImage shot;
    Shoot("campaign_lost", shot);
    for (int32 id : {int32(GPromotionView::ButtonRestart), int32(GPromotionView::ButtonLoad),
                     int32(GPromotionView::ButtonRestartEasy)})
        EXPECT_TRUE(promotion->FindChild(id)->IsVisible()) << id;
    ClickChild(promotion, GPromotionView::ButtonRestartEasy);
    for (int i = 0; i < 5; ++i)
        Frame();
    ASSERT_NE(GetCurrentCampaign(), nullptr);
    EXPECT_EQ(GetCurrentCampaign()->GetDifficulty(), 0);
    EXPECT_EQ(GetCurrentCampaign()->GetName(), GBaseString<char>("maps/campaign/01 Landing.map"));
    EXPECT_NE(Shell->GetGameView(), nullptr);
}

namespace
{
// The left edge of a widget in the coordinates of one of its parents.
int WalkLeftIn(GWidget* widget, GWidget* parent)
{
    int x = 0;
    for (GWidget* w = widget; w != nullptr && w != parent; w = w->GetParent())
        x += w->GetX();
    return x;
}

std::string WalkNarrow(const GBaseString<char16_t>& text) { return std::string(GBaseString<char>(text).CStr()); }
} // namespace

// What a new player meets, in one walk: the first map of a new campaign
// opens with the squad on screen, the first objective's message on the
// screen, the top-right captions over their own buttons and the soldiers
// lit (the mean brightness of their pixels, not black silhouettes); back in
// the menus, Escape leaves the credits. Pictures:
// build/pictures/walk_*.tga.
TEST_F(CampaignGLTest, ANewPlayersWalkFromTheLandingToTheCredits)
{
    NewCampaignFromTheMenus();
    EndMovie();
    auto* view = dynamic_cast<GGameViewForm*>(Shell->GetGameView());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(dynamic_cast<GHeroPool*>(view->GetModalSlot()), nullptr);
    ClickChild(view->GetModalSlot(), GHeroPool::ButtonConfirm);
    RunUntilMissionShows();
    view->GetMission().GetLogic()->SetSpeed(0, true);
    Frame();

    // The squad in view: every soldier of the player above the HUD.
    GWorld& world = *GetWorld();
    std::vector<int32> soldiers;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *world.UnitHeap[i];
        if (unit.Player != world.GetLocalPlayer() || !unit.GetPrototype()->IsInfantry() || unit.Hidden)
            continue;
        soldiers.push_back(i);
        int sx = 0, sy = 0;
        EXPECT_TRUE(OnScreen(*view, unit.Pos.x, unit.Pos.y, unit.Pos.z, sx, sy))
            << unit.GetPrototype()->FileName.CStr() << " shows at " << sx << ", " << sy;
    }
    ASSERT_GE(soldiers.size(), 4u);

    // The first objective's message among the lines at the lower left,
    // each line's frame shown.
    GMission* mission = view->GetMission().GetMission();
    ASSERT_NE(mission, nullptr);
    bool briefed = false;
    for (const GGameMessage& message : mission->GameMessages)
        briefed = briefed || WalkNarrow(message.Text).find("Hold the beachhead") != std::string::npos;
    EXPECT_TRUE(briefed);
    GImage shown;
    ExpectMessageLinesShown(*view, *mission, "walk_landing", shown);
    if (HasFatalFailure())
        return;

    // The captions of the objectives and menu buttons lie over their own
    // buttons, clear of pause, play and fast forward.
    GILayout& layout = *GEngine::GetCurrent()->GetLayout();
    int left[5], right[5];
    for (int32 i = 0; i < 5; ++i)
    {
        left[i] = WalkLeftIn(&view->GetSmallButton(i), view);
        right[i] = left[i] + view->GetSmallButton(i).GetWidth();
    }
    for (int32 i : {3, 4})
    {
        const uint32 caption = view->GetSmallButton(i).GetCaptionFrame();
        ASSERT_NE(caption, 0u) << i;
        const int middle = left[i] + layout.GetRect(caption).X;
        EXPECT_NEAR(middle, (left[i] + right[i]) / 2, 2) << i;
        for (int32 other = 0; other < 3; ++other)
            EXPECT_TRUE(middle < left[other] || middle >= right[other]) << i << " over button " << other;
    }

    // The soldiers are lit: their pixels are those that change when their
    // models are hidden, and their mean brightness is well above black.
    for (int32 i : soldiers)
        world.GetUnit(i)->GetModel()->SetVisible(false);
    Frame();
    GImage without;
    Shoot("walk_landing_no_soldiers", without);
    for (int32 i : soldiers)
        world.GetUnit(i)->GetModel()->SetVisible(true);
    int covered = 0;
    double brightness = 0.0;
    for (int y = 0; y < shown.Height; ++y)
        for (int x = 0; x < shown.Width; ++x)
            if (Difference(shown, without, x, y) > 30)
            {
                const uint8* p = shown.PixelAddress(x, y);
                brightness += (p[0] + p[1] + p[2]) / 3.0;
                ++covered;
            }
    ASSERT_GT(covered, 100) << "the soldiers cover too few pixels to judge";
    EXPECT_GT(brightness / covered, 25.0) << "the soldiers are drawn nearly black";

    // Back to the menus; Escape leaves the credits.
    PressKey(0x01);
    ASSERT_TRUE(view->IsGameMenuOpen());
    Click(view->GetGameMenu(), GGameMenu::ButtonAbort);
    Click(view->GetSubForm(), GAbortMenu::ButtonToMenu);
    ASSERT_NE(Shell->GetMainMenu(), nullptr);
    Click(Shell->GetMainMenu(), 5);
    ASSERT_NE(Shell->GetCreditsForm(), nullptr);
    for (int i = 0; i < 20; ++i)
        Frame(17000);
    PressKey(0x01);
    for (int t = 0; t < 3400 && Shell->GetCreditsForm() != nullptr; t += 17)
        Frame(17000);
    EXPECT_EQ(Shell->GetCreditsForm(), nullptr);
    EXPECT_NE(Shell->GetMainMenu(), nullptr);
}

// The main menu's Tutorial starts the training ground: no box over the
// menus, the game view runs its mission, and the first lesson's
// announcement and hint stand among the lines at the lower left, drawn.
// Picture: build/pictures/tutorial_first_lesson.tga.
TEST_F(CampaignGLTest, TutorialFromTheMainMenuRunsTheTrainingGroundWithItsFirstLesson)
{
    GSuperWindow& shell = MainMenuOfAFirstRun();
    Click(shell.GetMainMenu(), 3);
    ASSERT_EQ(Shell->GetMessageBox(), nullptr) << "the tutorial came back to the menus";
    ASSERT_NE(GetCurrentCampaign(), nullptr);
    EXPECT_STREQ(GetCurrentCampaign()->GetName().CStr(), "maps/tutorial/Training Ground.map");
    auto* view = dynamic_cast<GGameViewForm*>(Shell->GetGameView());
    ASSERT_NE(view, nullptr);
    RunUntilMissionShows();
    GMission* mission = view->GetMission().GetMission();
    ASSERT_NE(mission, nullptr);
    // The script opens the first lesson on the mission's first second.
    auto told = [&](const char* text) {
        for (const GGameMessage& message : mission->GameMessages)
            if (WalkNarrow(message.Text).find(text) != std::string::npos)
                return true;
        return false;
    };
    for (int i = 0; i < 100 && !told("Select your soldiers"); ++i)
        StepUndrawn();
    EXPECT_GE(view->GetMission().GetLogic()->GetFrame(), 20);
    EXPECT_TRUE(told("Select your soldiers"));
    EXPECT_TRUE(told("Left-click one of your soldiers"));
    EXPECT_TRUE(told("Welcome to the training ground"));
    view->GetMission().GetLogic()->SetSpeed(0, true);
    Frame();
    Frame();
    GImage shown;
    ExpectMessageLinesShown(*view, *mission, "tutorial_first_lesson", shown);
}

// Texts of the running mission's HUD stay where they can be read: a hero
// portrait's name wider than the portrait ends inside the screen, and with nine units selected every
// group picture lies inside the info panel, clear of its right rim
// (16 pixels) and of the command panel. Picture: build/pictures/hud_texts.tga.
TEST_F(CampaignGLTest, PortraitNamesAndAGroupOfNineStayInsideTheirPlaces)
{
    NewCampaignFromTheMenus();
    EndMovie();
    auto* view = dynamic_cast<GGameViewForm*>(Shell->GetGameView());
    ASSERT_NE(view, nullptr);
    auto* pool = dynamic_cast<GHeroPool*>(view->GetModalSlot());
    ASSERT_NE(pool, nullptr);
    // The pool's second hero, the veteran whose portrait shows his unit's
    // name, joins the captain.
    ASSERT_GE(pool->GetPoolList().GetItemCount(), 2);
    ASSERT_EQ(pool->GetPoolList().GetTopIndex(), 0);
    ClickAt(&pool->GetPoolList(), 150, GGenericListBox::Margin + GHeroList::kRowHeight + 50);
    ASSERT_EQ(pool->GetPoolList().GetSelection(), 1);
    ClickChild(pool, GHeroPool::ButtonAdd);
    ClickChild(pool, GHeroPool::ButtonConfirm);
    RunUntilMissionShows();
    view->GetMission().GetLogic()->SetSpeed(0, true);

    GWorld& world = *GetWorld();
    int32 selected = 0;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        GUnit& unit = *world.UnitHeap[i];
        const bool take = selected < 9 && unit.Player == world.GetLocalPlayer() && !unit.Hidden &&
                          !unit.GetPrototype()->IsBuilding();
        unit.ClientSelection = take ? 1 : 0;
        selected += take ? 1 : 0;
    }
    ASSERT_EQ(selected, 9);
    Frame();
    GImage shot;
    Shoot("hud_texts", shot);

    GIEngine& engine = *GEngine::GetCurrent();
    GILayout& layout = *engine.GetLayout();
    const uint32 small = GWidgetResources::GetFont(STD_FONT_SMALL);
    int shown = 0, wide = 0;
    for (int32 i = 0; i < GGameViewForm::kPortraits; ++i)
    {
        GInfoPanelIcon& portrait = view->GetPortrait(i);
        if (!portrait.IsVisible() || portrait.GetShortName().IsEmpty())
            continue;
        SCOPED_TRACE(WalkNarrow(portrait.GetShortName()));
        ++shown;
        const GWideString& name = portrait.GetShortName();
        const int width = engine.GetTextWidth(small, name.CStr(), int(name.GetLength()));
        wide += width > portrait.GetWidth() ? 1 : 0;
        const int middle = portrait.GetX() + layout.GetRect(portrait.GetNameText()).X;
        EXPECT_LE(middle + (width + 1) / 2, view->GetWidth()) << "cut at the screen's right edge";
        EXPECT_GE(middle - width / 2, 0);
        EXPECT_LE(middle, portrait.GetX() + portrait.GetWidth() / 2) << "moved right of its picture's middle";
    }
    EXPECT_GE(shown, 2);
    EXPECT_GE(wide, 1) << "no portrait name wider than its picture: the case shows nothing";

    GInfoPanel& info = view->GetUnitInfo();
    GWidget& panel = view->GetInfoPanel();
    int pictures = 0;
    for (int32 i = 0; i < GInfoPanel::kGroupSlots; ++i)
    {
        GInfoPanelIcon& icon = info.GetGroupIcon(i);
        if (!icon.IsVisible())
            continue;
        SCOPED_TRACE(i);
        ++pictures;
        const int left = info.GetX() + icon.GetX(), top = info.GetY() + icon.GetY();
        EXPECT_GE(left, 0);
        EXPECT_LE(left + icon.GetWidth(), panel.GetWidth() - 16) << "under the panel's right rim";
        EXPECT_LE(panel.GetX() + left + icon.GetWidth(), view->GetCommandPanel().GetX());
        EXPECT_LE(top + icon.GetHeight(), panel.GetHeight());
    }
    EXPECT_EQ(pictures, 9);
}
