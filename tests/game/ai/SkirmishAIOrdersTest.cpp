// The computer player's orders: its idle groups conquering and defending
// their sites, supports onto threatened flags, flag income shared by the
// playing allies, and the support kinds' verdict it obeys.

#include <string>
#include <vector>

#include "SkirmishAITestSupport.h"

namespace
{
// --- Orders -------------------------------------------------------------------------

TEST_F(SkirmishAITest, IdleGroupsConquerDefendOrWaitAtTheirSites)
{
    struct Site
    {
        bool Zone;
        float X, Z;
        int32 Owner;
        bool Abandoned;
        // Lowered from fully raised since the last second.
        float Height;
    };
    // X and Z are the expected task target. A group that waits keeps its start task, so its target
    // stays (40, 40). For scale, the flag in range is about 5 from the group, the near landing
    // zone 30, the near threatened flag about 22 and the far one about 255.
    struct Case
    {
        const char* What;
        std::vector<Site> Sites;
        GAICommand Task;
        float X, Z;
    };
    // The main group stands at (40, 40); its start order is AIC_SET_BASE.
    const std::vector<Case> cases = {
        {"open flag conquered", {{false, 150.0f, 150.0f, 1, false, 1.0f}}, AIC_SET_BASE_COMBAT, 150.0f, 150.0f},
        {"abandoned flag conquered", {{false, 150.0f, 40.0f, 0, true, 1.0f}}, AIC_SET_BASE_COMBAT, 150.0f, 40.0f},
        {"waits at a flag in range until it is raised",
         {{false, 45.0f, 42.0f, 1, false, 1.0f}, {false, 150.0f, 150.0f, 1, false, 1.0f}},
         AIC_SET_BASE,
         40.0f,
         40.0f},
        {"moves on from a raised flag of its own",
         {{false, 45.0f, 42.0f, 0, false, 1.0f}, {false, 150.0f, 150.0f, 1, false, 1.0f}},
         AIC_SET_BASE_COMBAT,
         150.0f,
         150.0f},
        {"a near open landing zone wins over a far flag",
         {{true, 70.0f, 40.0f, 1, false, 1.0f}, {false, 240.0f, 240.0f, 1, false, 1.0f}},
         AIC_SET_BASE_COMBAT,
         70.0f,
         40.0f},
        {"a near threatened flag draws the group in",
         {{false, 60.0f, 50.0f, 0, false, 0.5f}, {false, 150.0f, 150.0f, 1, false, 1.0f}},
         AIC_SET_BASE_COMBAT,
         60.0f,
         50.0f},
        {"a far threatened flag with nothing left to conquer",
         {{false, 220.0f, 220.0f, 0, false, 0.5f}},
         AIC_SET_BASE_COMBAT,
         220.0f,
         220.0f},
    };
    for (const Case& c : cases)
    {
        Begin();
        // The two members' midpoint gives the group its base at (40, 40).
        Create(kRifleman, 38.0f, 40.0f);
        Create(kRifleman, 42.0f, 40.0f);
        std::vector<int32> units;
        for (const Site& site : c.Sites)
        {
            const int32 unit = site.Zone ? Zone(site.X, site.Z, site.Owner)
                                         : Flag(site.X, site.Z, site.Owner, site.Abandoned);
            // Zone() takes no such argument, so the state is set here for both kinds of site.
            Unit(unit).Abandoned = site.Abandoned;
            units.push_back(unit);
        }
        // The computer player is made after the sites, since the loop below already needs them in
        // its lists.
        GSkirmishAI& ai = Computer();
        // Fully raised at the last second.
        for (GArray<GSkirmishAI::GSiteInfo>* list : {&ai.CaptureFlags, &ai.LandingZones})
            for (GSkirmishAI::GSiteInfo& site : *list)
                site.value = 1.0f;
        for (size_t i = 0; i < units.size(); ++i)
            Building(units[i]).FlagHeight = c.Sites[i].Height;
        ai.UpdateOrders();
        const GWAIGroup& main = SlotGroup(0);
        EXPECT_EQ(main.Task.task, c.Task) << c.What;
        EXPECT_FLOAT_EQ(main.Task.target.x, c.X) << c.What;
        EXPECT_FLOAT_EQ(main.Task.target.y, c.Z) << c.What;
    }
}

TEST_F(SkirmishAITest, AFarThreatenedFlagUsuallyBringsSupportsInsteadOfTheGroup)
{
    struct Case
    {
        const char* What;
        // Whether the random draw should come out in favour of supports.
        bool SupportDraw;
        bool SupportsCalled;
        GAICommand Task;
    };
    const Case cases[] = {
        {"supports (79 in 100)", true, true, AIC_SET_BASE},
        {"no supports: the group goes conquering", false, false, AIC_SET_BASE_COMBAT},
    };
    for (const Case& c : cases)
    {
        Begin();
        Create(kRifleman, 38.0f, 40.0f);
        Create(kRifleman, 42.0f, 40.0f);
        // This flag is the player's own and gets threatened below; the one at (40, 200) belongs to
        // player 1 and gives the group something to conquer.
        const int32 own = Flag(220.0f, 220.0f, 0);
        Flag(40.0f, 200.0f, 1);
        GSkirmishAI& ai = Computer();
        for (GSkirmishAI::GSiteInfo& site : ai.CaptureFlags)
            site.value = 1.0f;
        Building(own).FlagHeight = 0.5f;
        // Far enough back that the interval between support calls has passed, which leaves the
        // draw as the thing that decides.
        ai.LastSupportFrame = -100000;
        const bool support = c.SupportDraw;
        // The first draw is skipped because the decision falls on the second one. That draw is
        // scaled to 0..99 and calls supports from 21 up, which is 79 values of 100: a draw of 6882
        // gives 688200 >> 15 = 21 and calls them, 6881 gives 20 and does not.
        SeedWhere(
            [support](GWorld& world)
            {
                Draw(world);
                return (((Draw(world) * 100) >> 15) >= 21) == support;
            });
        ai.UpdateOrders();
        // No logic frame runs in this test, so a call made now is stamped with frame 0 and
        // replaces the old value.
        EXPECT_EQ(ai.LastSupportFrame == 0, c.SupportsCalled) << c.What;
        EXPECT_EQ(SlotGroup(0).Task.task, c.Task) << c.What;
    }
}

TEST_F(SkirmishAITest, FlagIncomeIsSharedByThePlayingAllies)
{
    Begin();
    // Player 2 becomes a playing ally, so he adds his flag to the team's income and also takes a
    // share of it.
    World().GetPlayer(2).Team = 1;
    World().GetPlayer(2).SlotState = 1;
    Create(kRifleman, 40.0f, 40.0f);
    Flag(100.0f, 100.0f, 0);
    Flag(120.0f, 100.0f, 2);
    // Neither this abandoned flag nor player 1's below counts. That leaves two flags at 25 each,
    // shared by two players: 2 * 25 / 2 = 25.
    Flag(140.0f, 100.0f, 0, true);
    Flag(160.0f, 100.0f, 1);
    GSkirmishAI& ai = Computer();
    ai.GatherState();
    ai.UpdateOrders();
    EXPECT_FLOAT_EQ(ai.IncomePerAlly, 25.0f) << "two flags of the team at 25 for two allies";
}

TEST_F(SkirmishAITest, SupportsAreCalledOnlyWhenAllowedAffordableAndDue)
{
    struct Case
    {
        const char* What;
        bool Saving;
        int32 Slot;
        int64 LastCall;
        int32 Money;
        bool KindEnabled;
        // Expected number of calls. Money of 5000 pays for both at 700 each; 1000 pays for one,
        // since the 300 left over does not cover a second.
        int32 Calls;
    };
    // Caps 2 and 3 (bombardment, missile strike) at 700 each.
    const Case cases[] = {
        {"both", false, 0, -100000, 5000, true, 2},
        {"only one affordable", false, 0, -100000, 1000, true, 1},
        {"saving for the hero", true, 0, -100000, 5000, true, 0},
        {"the supply base never calls", false, 1, -100000, 5000, true, 0},
        {"interval not passed", false, 0, -10, 5000, true, 0},
        {"kind switched off", false, 0, -100000, 5000, false, 1},
    };
    for (const Case& c : cases)
    {
        Begin();
        Create(kRifleman, 40.0f, 40.0f);
        GSkirmishAI& ai = Computer();
        // Gives the supply base a member, and the loop below gives it the same caps as the main
        // group. Its zero calls therefore come from the slot itself and not from something it
        // lacks.
        const int32 supply = Create(kSupply, 60.0f, 60.0f);
        SetUnitAIGroup(supply, ai.Slots[1].group);
        for (int32 s : {0, 1})
        {
            SlotGroup(s).Caps[2] = true;
            SlotGroup(s).Caps[3] = true;
        }
        // Each support type also has its own time of last use. Put far into the past, neither is
        // still recovering, and a 0 found afterwards marks a use in the current frame.
        for (int32 type : {44, 45})
            Logic->SupportLastUse[0][GGameLogic::SupportSlot(type)] = -100000;
        // Kind 6 governs one of the two supports, so switching it off still leaves one call.
        Mission->SetSupportEnabled(6, c.KindEnabled);
        World().GetPlayer(0).Money = c.Money;
        ai.SavingMoney = c.Saving;
        ai.LastSupportFrame = c.LastCall;
        ai.CallSupports(c.Slot, GVector2(100.0f, 100.0f));
        int32 calls = 0;
        for (int32 type : {44, 45})
            calls += Logic->SupportLastUse[0][GGameLogic::SupportSlot(type)] == 0 ? 1 : 0;
        EXPECT_EQ(calls, c.Calls) << c.What;
        EXPECT_EQ(World().GetPlayer(0).Money, c.Money - 700 * c.Calls) << c.What;
    }
}


// --- Support kinds ------------------------------------------------------------------

TEST_F(SkirmishAITest, TheSupportKindsVerdictListsOverruleTheFlag)
{
    struct Case
    {
        const char* What;
        bool Enabled;
        bool Allowed;
        bool Denied;
        const char* Name;
        bool Expected;
        // Only the last case sets another kind. The flag and the lists are always filled for kind
        // 3.
        int32 Kind = 3;
    };
    // The order of precedence is the denied list, then the allowed list, then the flag. Names
    // match regardless of case, as the upper-case query shows. Without a name neither list can
    // match, so the flag decides even though an entry is allowed.
    const Case cases[] = {
        {"flag on", true, false, false, "units/a.unit", true},
        {"flag off", false, false, false, "units/a.unit", false},
        {"allowed beats the flag", false, true, false, "UNITS/A.UNIT", true},
        {"denied beats the flag", true, false, true, "units/a.unit", false},
        {"denied beats allowed", true, true, true, "units/a.unit", false},
        {"no name: the flag", false, true, false, nullptr, false},
        {"a kind outside the table", true, false, false, "units/a.unit", false, 11},
    };
    for (const Case& c : cases)
    {
        Begin();
        Mission->SetSupportEnabled(3, c.Enabled);
        if (c.Allowed)
            Mission->SetSupportUnitAllowed("units/a.unit", 3, true);
        if (c.Denied)
            Mission->SupportDenied[3].push_back("units/a.unit");
        EXPECT_EQ(Logic->IsUnitTypeAllowed(c.Kind, c.Name), c.Expected) << c.What;
    }
}

} // namespace
