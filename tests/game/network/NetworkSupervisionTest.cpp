// Lateness and blame in a running network game on a fake clock: a silent
// player is asked for its frame again every 3 s and blamed about 6 s (the
// host as a client sees it: 9 s) after its last frame, the blame clears
// when its frames come again, and nothing happens in the grace after every
// player has loaded.

#include <gtest/gtest.h>

#include "FrameExchangeTestSupport.h"

namespace FxTest = FrameExchangeTest;

namespace
{
struct SupervisionBlameRecorder : GChatCallback
{
    std::vector<std::string> Calls;
    int32 LoadReports = 0;
    void OnBlame(const uint8 (&blamed)[kSlots], const GPlayerSlot (&)[kSlots]) override
    {
        std::string flags;
        for (uint8 flag : blamed)
            flags += char('0' + flag);
        Calls.push_back(flags);
    }
    void OnLoadProgress(int32, const GLoadProgressRecord&, const GPlayerSlot (&)[kSlots], int32) override
    {
        ++LoadReports;
    }
};

// Plays every machine but the silent one for the given time on the fake
// clock; calls watch after every 10 ms.
void PlayWithoutMachine(FxTest::Session& session, size_t silent, uint32 milliseconds, const std::function<void(uint32)>& watch)
{
    for (uint32 t = 10; t <= milliseconds; t += 10)
    {
        session.Network.AdvanceMs(10);
        for (size_t i = 0; i < session.Machines.size(); ++i)
            if (i != silent)
                session.Step(*session.Machines[i]);
        watch(t);
    }
}
} // namespace

TEST(NetworkSupervision, ASilentPlayerIsAskedAgainThenBlamedAndClearedWhenItsFramesCome)
{
    struct Case
    {
        const char* What;
        size_t Silent;   // the machine that stops
        size_t Observer; // the machine whose check blames it
        uint32 BlameMs;  // about when, after its last frame
    };
    const Case cases[] = {
        {"a client seen by the host", 1, 0, 6000},
        {"the host seen by a client", 0, 1, 9000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        FxTest::Session session(3);
        ASSERT_TRUE(session.Start());
        std::vector<SupervisionBlameRecorder> recorders(3);
        for (size_t i = 0; i < 3; ++i)
            session.Machines[i]->Game.SetChatListener(&recorders[i]);
        ASSERT_TRUE(session.Play(10));
        FxTest::Machine& observer = *session.Machines[c.Observer];
        const int32 silentSlot = session.Machines[c.Silent]->Exchange->GetLocalSlot();
        std::vector<uint32> requestTimes;
        uint32 lastRequest = observer.Exchange->GetLastTimedRequest(silentSlot);
        uint32 blamedAt = 0;
        PlayWithoutMachine(session, c.Silent, 12000, [&](uint32 t) {
            if (observer.Exchange->GetLastTimedRequest(silentSlot) != lastRequest)
                requestTimes.push_back(t);
            lastRequest = observer.Exchange->GetLastTimedRequest(silentSlot);
            if (blamedAt == 0 && observer.Exchange->IsBlamed(silentSlot))
                blamedAt = t;
        });
        ASSERT_GE(requestTimes.size(), 2u);
        // The last frame came within the first few tens of ms of the pause.
        EXPECT_NEAR(double(requestTimes[0]), 3000.0, 100.0);
        EXPECT_NEAR(double(requestTimes[1]), 6000.0, 200.0);
        EXPECT_NEAR(double(blamedAt), double(c.BlameMs), 200.0);
        if (c.Silent == 1)
        {
            // The other client hears of it; the blamed player does not.
            ASSERT_FALSE(recorders[2].Calls.empty());
            EXPECT_EQ(recorders[2].Calls.back(), "01000000");
        }
        // Its frames come again: the blame clears.
        ASSERT_TRUE(session.Play(session.Machines[c.Observer]->Applied + 5));
        EXPECT_FALSE(observer.Exchange->IsBlamed(silentSlot));
        if (c.Silent == 1)
        {
            EXPECT_EQ(recorders[2].Calls.back(), "00000000");
            EXPECT_TRUE(recorders[1].Calls.empty());
        }
        else
            EXPECT_EQ(recorders[1].Calls.back(), "00000000");
    }
}

TEST(NetworkSupervision, NothingIsAskedOrBlamedInTheGraceAfterLoading)
{
    FxTest::Session session(2);
    ASSERT_TRUE(session.Start());
    std::vector<SupervisionBlameRecorder> recorders(2);
    for (size_t i = 0; i < 2; ++i)
        session.Machines[i]->Game.SetChatListener(&recorders[i]);
    GLoadProgressRecord progress;
    progress.Stage = 9;
    progress.Total = 10;
    progress.Done = 10;
    // The client loads first and reports it; the host's own load is the last.
    session.Machines[1]->Exchange->SendLoadProgress(progress, true);
    session.Machines[1]->Exchange->SetLocalMapLoaded();
    session.PumpGames(50);
    EXPECT_EQ(recorders[0].LoadReports, 1);
    EXPECT_TRUE(session.Machines[0]->Exchange->IsSlotLoaded(1));
    session.Machines[0]->Exchange->SetLocalMapLoaded();
    GNetworkFrameExchange& host = *session.Machines[0]->Exchange;
    uint32 firstRequest = 0;
    // The client never sends a frame: within 23 s nothing happens.
    PlayWithoutMachine(session, 1, 27000, [&](uint32 t) {
        if (firstRequest == 0 && host.GetLastTimedRequest(1) != 0)
            firstRequest = t;
        if (t <= 23000)
        {
            ASSERT_FALSE(host.IsBlamed(1)) << t;
        }
    });
    // After the grace the check runs as usual: asked at once, blamed at the
    // next request (more than 5 s after the grace's last activity).
    EXPECT_NEAR(double(firstRequest), 23010.0, 100.0);
    ASSERT_FALSE(recorders[0].Calls.empty());
    EXPECT_EQ(recorders[0].Calls.back(), "01000000");
}
