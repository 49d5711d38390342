// An in-game movie's sound track through the engine's sound system (its
// silent device): the first scenario's outro finds its track in the
// build's data and starts it, as long as the outro's pictures, when the
// outro plays; the movie's end releases it.

#include "engine/include/EngineInit.h"
#include "engine/sound/SoundSys.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/ShellTestSupport.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/GameVariables.h"

namespace
{
constexpr const char* kScenario = "maps/scenario/Alder Ridge.map";

// The real view behind the factory; every other screen stays a fake.
class GOutroScreens : public GFakeScreenFactory
{
public:
    using GFakeScreenFactory::GFakeScreenFactory;
    GGameView* CreateGameView() override { return new GGameViewForm(); }
};

class InGameMovieSoundTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        SetScreenFactory(&Screens);
        KeptVariables = GetGameVariables();
    }
    // The outro case loads the build's variables, whose campaign start map
    // and experience levels the later cases of the process must not see.
    void TearDown() override
    {
        ShellTest::TearDown();
        GetGameVariables() = KeptVariables;
    }
    GOutroScreens Screens{&Calls};
    GGameVariables KeptVariables;
};

TEST_F(InGameMovieSoundTest, TheScenarioOutroStartsItsSoundTrackAndTheMoviesEndReleasesIt)
{
    GSuperWindow& shell = StartShell(1024, 768, false, true);
    GISoundSys* sound = EngineInit::GetSoundSys();
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(shell.EnsureGameView());
    GGameView* view = shell.GetGameView();
    ASSERT_NE(dynamic_cast<GGameViewForm*>(view), nullptr);

    // The outro the end of the won scenario plays.
    GGameVariables::Load();
    const GBaseString<char> outro = GetGameVariables().GetOutro(kScenario);
    ASSERT_FALSE(outro.IsEmpty());
    view->PlayIngameMovie(outro.CStr(), GGameView::ActionNone, nullptr);
    ASSERT_TRUE(shell.IsMoviePlaying());
    const GSoundPrototypeHandle track(view->MovieSoundPrototype);
    ASSERT_NE(track.Value, 0u) << ReadLog();
    EXPECT_NEAR(sound->GetSoundPrototypeDuration(track), 2.0f, 0.05f);
    ASSERT_NE(view->MovieSound, 0u);
    EXPECT_TRUE(sound->IsSoundPlaying(GSoundHandle(view->MovieSound)));

    shell.StopMovie();
    EXPECT_FALSE(shell.IsMoviePlaying());
    EXPECT_EQ(view->MovieSoundPrototype, 0u);
}

// A movie without a track of its own plays silent: nothing is loaded.
TEST_F(InGameMovieSoundTest, AMovieWithoutATrackStartsNoSound)
{
    GSuperWindow& shell = StartShell(1024, 768, false, true);
    ASSERT_NE(EngineInit::GetSoundSys(), nullptr);
    ASSERT_TRUE(shell.EnsureGameView());
    GGameView* view = shell.GetGameView();
    view->PlayIngameMovie("campaign_02_intro_without_track", GGameView::ActionNone, nullptr);
    EXPECT_EQ(view->MovieSoundPrototype, 0u);
    EXPECT_EQ(view->MovieSound, 0u);
}
} // namespace
