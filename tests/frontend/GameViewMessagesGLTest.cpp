// What a player meets first in a running mission: the mission's messages on
// the screen and in the message log that Backspace opens, and the captions
// of the top-right buttons over their own buttons. Pictures:
// build/pictures/gameview_messages_*.tga.

#include "frontend/GameViewGLFixture.h"
#include "core/dstruct/Localizer.h"
#include "game/mission/Mission.h"
#include "game/script/ScriptResult.h"
#include "game/world/state/SideColours.h"

namespace
{
constexpr int kScanBackspace = 0x0E;
constexpr const char* kLandingMap = "maps/campaign/01 Landing.map";

std::string NarrowText(const GBaseString<char16_t>& text) { return std::string(GBaseString<char>(text).CStr()); }

// The widget's left edge in the view's coordinates.
int LeftInView(GWidget* widget, GWidget* view)
{
    int x = 0;
    for (GWidget* w = widget; w != nullptr && w != view; w = w->GetParent())
        x += w->GetX();
    return x;
}

// Pixels of the rectangle whose channels differ by more than 60 in sum
// between the two pictures.
int ChangedPixels(const GImage& a, const GImage& b, int x0, int y0, int x1, int y1)
{
    int changed = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            changed += Difference(a, b, x, y) > 60 ? 1 : 0;
    return changed;
}

// The Landing's briefing is a mission message: it shows as a fading line
// at the lower left, is in the message log, stays there after the line has
// faded, and Backspace opens the log with it.
TEST_F(GameViewGLTest, MissionMessagesReachTheScreenAndTheMessageLog)
{
    GGameViewForm* view = StartOnMap(kLandingMap);
    ASSERT_NE(view, nullptr);
    GMission* mission = view->GetMission().GetMission();
    ASSERT_NE(mission, nullptr);
    const std::string briefing = "The boats are in.";
    auto hasBriefing = [&](const std::vector<GGameMessage>& messages) {
        for (const GGameMessage& message : messages)
            if (NarrowText(message.Text).find(briefing) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(hasBriefing(mission->GameMessages));
    ASSERT_FALSE(mission->MessageLines.empty());

    // On the screen: one text frame per fading line, shown; the picture
    // changes at the lines' place when they are hidden.
    view->GetMission().GetLogic()->SetSpeed(0, true);
    Frame();
    const GHudFrames& frames = view->GetHudFrames();
    ASSERT_GE(frames.GetMessageLineCount(), int(mission->MessageLines.size()));
    GILayout& layout = *GEngine::GetCurrent()->GetLayout();
    for (int i = 0; i < int(mission->MessageLines.size()); ++i)
        EXPECT_TRUE(layout.IsVisible(frames.GetMessageLineFrame(i)));
    GImage shown, hidden;
    Shoot("gameview_messages_lines", shown);
    mission->ShowMessageLines(false);
    Frame();
    Shoot("gameview_messages_hidden", hidden);
    const int top = GMission::kMessageY - GMission::kMessageStep * int(mission->MessageLines.size());
    EXPECT_GT(ChangedPixels(shown, hidden, GMission::kMessageX, top, GMission::kMessageX + GMission::kMessageWidth,
                            GMission::kMessageY + GMission::kMessageStep),
              40)
        << "no message text at the lower left";
    mission->ShowMessageLines(true);

    // The log lists it; after the lines' twenty seconds it still does.
    GTextBox* log = view->GetMessageLog();
    ASSERT_NE(log, nullptr);
    auto logHasBriefing = [&] {
        for (int32 i = 0; i < log->GetItemCount(); ++i)
            if (NarrowText(log->GetLine(i).Text).find(briefing) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logHasBriefing());
    for (int i = 0; i < GMission::kMessageLife; ++i)
        mission->AgeMessageLog();
    EXPECT_TRUE(mission->MessageLines.empty());
    Frame();
    EXPECT_TRUE(logHasBriefing());
    for (int i = 0; i < frames.GetMessageLineCount(); ++i)
        EXPECT_FALSE(layout.IsVisible(frames.GetMessageLineFrame(i)));

    // A message after the fade joins the log below the earlier ones.
    mission->AddMessage(GBaseString<char16_t>(u"Quick save..."), 5, false);
    Frame();
    ASSERT_GT(log->GetItemCount(), 0);
    EXPECT_EQ(NarrowText(log->GetLine(log->GetItemCount() - 1).Text), "Quick save...");
    EXPECT_TRUE(logHasBriefing());

    EXPECT_FALSE(log->IsVisible());
    Platform::GInputEvent key;
    key.Type = Platform::GInputEvent::Kind::KeyDown;
    key.ScanCode = kScanBackspace;
    Inject(key);
    key.Type = Platform::GInputEvent::Kind::KeyUp;
    Inject(key);
    Frame();
    EXPECT_TRUE(log->IsVisible());
    GImage opened;
    Shoot("gameview_messages_log", opened);
}

// The captions "Objectives" and "Menu" are centred on their own
// buttons, not over pause, play and fast forward; a click on the objectives
// caption opens the objectives.
TEST_F(GameViewGLTest, TopRightCaptionsSitOverTheirOwnButtons)
{
    GGameViewForm* view = StartOnMap(kLandingMap);
    ASSERT_NE(view, nullptr);
    GILayout& layout = *GEngine::GetCurrent()->GetLayout();
    struct Span
    {
        int Left, Right;
    };
    Span spans[5];
    for (int32 i = 0; i < 5; ++i)
    {
        GSimpleButton& button = view->GetSmallButton(i);
        spans[i] = {LeftInView(&button, view), LeftInView(&button, view) + button.GetWidth()};
    }
    for (int32 i : {3, 4})
    {
        SCOPED_TRACE(i);
        GSimpleButton& button = view->GetSmallButton(i);
        const uint32 caption = button.GetCaptionFrame();
        ASSERT_NE(caption, 0u);
        const GFrameRect rect = layout.GetRect(caption);
        // Centred on its point: the text's middle is the frame's x.
        const int middle = spans[i].Left + rect.X;
        EXPECT_GT(middle, spans[i].Left);
        EXPECT_LT(middle, spans[i].Right);
        EXPECT_NEAR(middle, (spans[i].Left + spans[i].Right) / 2, 2);
        // The whole caption fits its button.
        EXPECT_LE(rect.Width, spans[i].Right - spans[i].Left + 4);
        for (int32 other = 0; other < 3; ++other)
            EXPECT_TRUE(middle < spans[other].Left || middle >= spans[other].Right) << "over button " << other;
    }
    GImage shot;
    Shoot("gameview_messages_captions", shot);

    GSimpleButton& objectives = view->GetSmallButton(3);
    int top = 0;
    for (GWidget* w = &objectives; w != nullptr && w != view; w = w->GetParent())
        top += w->GetY();
    const int middle = spans[3].Left + layout.GetRect(objectives.GetCaptionFrame()).X;
    ClickAt(middle, top + objectives.GetHeight() / 2);
    EXPECT_TRUE(view->IsObjectivesFormOpen());
}
} // namespace

namespace
{
// A fresh Landing takes the keys from its first frames on: Space pauses and
// resumes, K fast-forwards, as on any other map and after a load.
TEST_F(GameViewGLTest, KeysWorkFromTheStartOfAFreshLanding)
{
    GGameViewForm* view = StartOnMap(kLandingMap);
    ASSERT_NE(view, nullptr);
    GGameLogic& logic = *view->GetMission().GetLogic();
    ASSERT_EQ(logic.GetSpeed(), 1);
    EXPECT_EQ(Shell->GetFocusForm(), view);
    PressKey(0x39);
    EXPECT_EQ(logic.GetSpeed(), 0);
    PressKey(0x39);
    EXPECT_EQ(logic.GetSpeed(), 1);
    PressKey(0x25);
    EXPECT_EQ(logic.GetSpeed(), 2);
}
} // namespace

namespace
{
// A script's dialog with a speaker shows the box with the speaker's
// portrait, name and lines under the overlay top, and fades with its entry;
// the information bar and the countdown's banner are drawn in their boxes.
TEST_F(GameViewGLTest, TheDialogBoxTheInformationBarAndTheBannerAreDrawn)
{
    GGameViewForm* view = StartOnMap(kLandingMap);
    ASSERT_NE(view, nullptr);
    GMission* mission = view->GetMission().GetMission();
    ASSERT_NE(mission, nullptr);
    ASSERT_GT(GLocalizer::Get().GetMissionRowCount(), 0);
    view->GetMission().GetLogic()->SetSpeed(0, true);
    mission->ShowMessageLines(false);
    Frame();
    GImage before;
    Shoot("gameview_overlays_none", before);
    const GHudFrames& frames = view->GetHudFrames();
    EXPECT_EQ(frames.GetDialogBoxFrame(), 0u);
    EXPECT_EQ(frames.GetInfoBarFrame(), 0u);
    EXPECT_EQ(frames.GetBannerFrame(), 0u);

    mission->DialogQueue.clear();
    ASSERT_EQ(mission->PlayDialog(0, "units/QZR - Infantry/Captain Hero.unit"), Script::OK);
    mission->RefreshDialogQueue();
    ASSERT_TRUE(mission->IsDialogShown());
    EXPECT_EQ(mission->DialogPortrait, 0);
    EXPECT_GT(mission->DialogName.GetLength(), 0u);
    mission->SetInfoText(GBaseString<char16_t>(u"Hold the ford for three minutes"));
    mission->SetBannerLines(GBaseString<char16_t>(u"Blue leads"), GBaseString<char16_t>(u"Red follows"), 0, 1);
    Frame();
    GImage shown;
    Shoot("gameview_overlays_shown", shown);
    GILayout& layout = *GEngine::GetCurrent()->GetLayout();

    // The box: 500 pixels wide from x 240, below the overlay top; the
    // portrait at its left, the name first and yellow, the text beside.
    const uint32 box = frames.GetDialogBoxFrame();
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(layout.IsVisible(box));
    const GFrameRect boxRect = layout.GetRect(box);
    EXPECT_EQ(boxRect.X, 240);
    EXPECT_EQ(boxRect.Y, mission->OverlayTop + 23);
    EXPECT_EQ(boxRect.Width, 500);
    EXPECT_GE(boxRect.Height, 54 + 12);
    ASSERT_NE(frames.GetDialogPortraitFrame(), 0u);
    EXPECT_EQ(layout.GetRect(frames.GetDialogPortraitFrame()).X, 245);
    EXPECT_EQ(layout.GetColor(frames.GetDialogTextFrame(0)) & 0x00FFFFFFu, 0xFFFF3Fu);
    EXPECT_EQ(layout.GetRect(frames.GetDialogTextFrame(0)).X, 295);
    EXPECT_GT(ChangedPixels(shown, before, 245, boxRect.Y + 5, 290, boxRect.Y + 50), 200) << "no portrait";
    EXPECT_GT(ChangedPixels(shown, before, 295, boxRect.Y + 5, 735, boxRect.Y + boxRect.Height - 2), 100)
        << "no dialog text";

    // The information bar under the overlay top and the banner at the top.
    ASSERT_NE(frames.GetInfoBarFrame(), 0u);
    const GFrameRect bar = layout.GetRect(frames.GetInfoBarFrame());
    EXPECT_EQ(bar.X, 240);
    EXPECT_EQ(bar.Y, mission->OverlayTop);
    EXPECT_GT(ChangedPixels(shown, before, 300, bar.Y + 2, 680, bar.Y + 19), 60) << "no information bar text";
    ASSERT_NE(frames.GetBannerFrame(), 0u);
    EXPECT_EQ(layout.GetColor(frames.GetBannerTextFrame(0)), PackedSideColour(0));
    EXPECT_EQ(layout.GetColor(frames.GetBannerTextFrame(1)), PackedSideColour(1));

    // The box fades over its entry's last frames and goes with it; the
    // information bar goes when the script clears it.
    mission->DialogQueue.front().Remaining = 13;
    Frame();
    EXPECT_EQ(layout.GetColor(box) >> 24, (13u - 10u) * 0x70u / 6u);
    EXPECT_EQ(layout.GetColor(frames.GetDialogTextFrame(0)) >> 24, (13u - 10u) * 255u / 6u);
    mission->DialogQueue.front().Remaining = 1;
    mission->RefreshDialogQueue();
    mission->ClearInfoText();
    Frame();
    EXPECT_FALSE(mission->IsDialogShown());
    EXPECT_EQ(frames.GetDialogBoxFrame(), 0u);
    EXPECT_EQ(frames.GetDialogPortraitFrame(), 0u);
    EXPECT_EQ(frames.GetInfoBarFrame(), 0u);
}
} // namespace
