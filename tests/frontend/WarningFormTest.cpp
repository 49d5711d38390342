// The warning notice: its place and text, and how it takes and answers
// keys and clicks while it is the window's modal form.

#include <gtest/gtest.h>

#include "frontend/WarningForm.h"
#include "gui/GuiTestSupport.h"
#include "gui/TextBox.h"

namespace
{
using Platform::GInputEvent;
using Lines = std::vector<std::string>;

// The form the warning lies over: logs the keys that reach it and the
// warning's report, and deletes the warning while handling that report,
// as the option forms do.
class GWarningOwner : public GForm
{
public:
    explicit GWarningOwner(Lines* log) : Log(log) {}

    bool OnKeyDown(uint32 key, int) override
    {
        Log->push_back("owner key " + std::to_string(key));
        return true;
    }
    void OnMouseDown(int, int, int) override { Log->push_back("owner click"); }
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override
    {
        if (code != GWarningForm::kDismissed)
            return false;
        Log->push_back("RAW0 " + std::to_string(parameter) +
                       (GetWindow()->GetModalForm() == nullptr ? " not modal" : " modal"));
        EXPECT_EQ(sender, Warning);
        delete Warning;
        Warning = nullptr;
        return true;
    }

    GWarningForm* Warning = nullptr;

private:
    Lines* Log;
};

class WarningFormTest : public GuiTest
{
protected:
    void TearDown() override
    {
        delete Owner;
        Owner = nullptr;
        GuiTest::TearDown();
    }

    void MakeOwner()
    {
        Owner = new GWarningOwner(&Log);
        Window->InsertChild(Owner);
        Owner->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);
        Owner->SetFocus();
    }

    GWarningForm* Warn(bool red, bool closable)
    {
        Owner->Warning = new GWarningForm(u"Key already bound", Owner, 200, 400, red, closable);
        Window->RedrawDirty();
        return Owner->Warning;
    }

    void KeyPress(int scan)
    {
        GInputEvent event;
        event.Type = GInputEvent::Kind::KeyDown;
        event.ScanCode = scan;
        Inject(event);
    }

    GWarningOwner* Owner = nullptr;
};
} // namespace

TEST_F(WarningFormTest, SitsAtItsAnchorWithTheTextInItsColour)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeOwner();
    for (bool red : {false, true})
    {
        GWarningForm* warning = Warn(red, false);
        // Left edge at x, vertical centre at y.
        EXPECT_EQ(warning->GetX(), 200);
        EXPECT_EQ(warning->GetY(), 400 - warning->GetHeight() / 2);
        auto* box = warning->GetControl<GTextBox>(0);
        ASSERT_EQ(box->GetItemCount(), 1);
        EXPECT_EQ(GWideString(box->GetLine(0).Text), GWideString(u"Key already bound"));
        EXPECT_EQ(box->GetLine(0).Color, red ? GWarningForm::kRedColor : GWarningForm::kGoldColor);
        EXPECT_EQ(Window->GetModalForm(), warning);
        EXPECT_EQ(Window->GetFocusForm(), warning);
        delete warning;
        Owner->Warning = nullptr;
    }
}

TEST_F(WarningFormTest, AClosableWarningGoesAtAKeyOrAClickAndItsOwnerDeletesIt)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeOwner();
    Warn(false, true);
    KeyPress(0x1E);
    EXPECT_EQ(Log, (Lines{"RAW0 0 not modal"}));
    EXPECT_EQ(Owner->Warning, nullptr);
    EXPECT_EQ(Window->GetModalForm(), nullptr);

    // A click on the text itself, and one beside the notice, dismiss it too.
    for (bool onText : {true, false})
    {
        Log.clear();
        GWarningForm* warning = Warn(true, true);
        const int x = onText ? warning->GetX() + 240 : 900;
        const int y = onText ? warning->GetY() + 100 : 50;
        Click(x, y);
        EXPECT_EQ(Log, (Lines{"RAW0 0 not modal"})) << onText;
    }
}

TEST_F(WarningFormTest, AWarningThatIsNotClosableSwallowsEverythingUntilItEnds)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeOwner();
    GWarningForm* warning = Warn(false, false);
    KeyPress(0x1E);
    KeyPress(0x01);
    Click(900, 50);
    Click(warning->GetX() + 10, warning->GetY() + 10);
    EXPECT_EQ(Log, (Lines{}));
    EXPECT_EQ(Window->GetModalForm(), warning);
    EXPECT_TRUE(warning->OnKeyDown(Platform::VkReturn, 0x1C));

    warning->EndModal();
    EXPECT_FALSE(warning->IsModal());
    EXPECT_EQ(Window->GetModalForm(), nullptr);
    delete warning;
    Owner->Warning = nullptr;

    // Deleted while still modal: no modal form is left behind.
    Warn(false, false);
    delete Owner->Warning;
    Owner->Warning = nullptr;
    EXPECT_EQ(Window->GetModalForm(), nullptr);
    EXPECT_EQ(Log, (Lines{}));
}
