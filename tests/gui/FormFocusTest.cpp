// Focus, Tab order and key routing of forms, on uncreated widgets.

#include <gtest/gtest.h>

#include "gui/Form.h"
#include "gui/GuiTestSupport.h"
#include "gui/Window.h"
#include "platform/Events.h"

namespace
{
using Lines = std::vector<std::string>;

class FormFocusTest : public testing::Test
{
protected:
    // Children in list order a, b, c, d (a front-most); b and d can focus.
    void SetUp() override
    {
        Window.SetRect(0, 0, 1024, 768);
        Form = new GProbeForm(&Events, "form", 0, 0, 500, 500);
        Window.InsertChild(Form);
        const char* names[] = {"d", "c", "b", "a"};
        for (int i = 0; i < 4; ++i)
        {
            GProbe* child = new GProbe(&Events, names[i], 0, 0, 10, 10);
            child->Focusable = i % 2 == 0;
            Form->InsertChild(child);
            Children[3 - i] = child;
        }
    }
    void TearDown() override
    {
        if (Form != nullptr)
        {
            Window.RemoveChild(Form);
            delete Form;
        }
    }
    void Tab() { Form->RouteKeyDown(Platform::VkTab, 0x0F); }

    Lines Events;
    GWindow Window;
    GProbeForm* Form = nullptr;
    GProbe* Children[4] = {};
};
} // namespace

TEST_F(FormFocusTest, TabWalksFocusableChildrenInListOrderAndWraps)
{
    EXPECT_EQ(Form->GetFocusedChild(), nullptr);
    Tab();
    EXPECT_EQ(Form->GetFocusedChild(), Children[1]);
    Tab();
    EXPECT_EQ(Form->GetFocusedChild(), Children[3]);
    Tab();
    EXPECT_EQ(Form->GetFocusedChild(), Children[1]);
    // Shift+Tab is the same key: forward again.
    Form->RouteKeyDown(Platform::VkTab, 0x0F);
    EXPECT_EQ(Form->GetFocusedChild(), Children[3]);
}

TEST_F(FormFocusTest, TabOnTheOnlyFocusableChildLeavesNoFocus)
{
    Children[3]->Focusable = false;
    Tab();
    EXPECT_EQ(Form->GetFocusedChild(), Children[1]);
    Tab();
    EXPECT_EQ(Form->GetFocusedChild(), nullptr);
    Tab();
    EXPECT_EQ(Form->GetFocusedChild(), Children[1]);
}

TEST_F(FormFocusTest, SetFocusTakesTheFirstFocusableChildAndTheKeyFocus)
{
    Children[1]->Show(false); // visibility plays no part here
    Form->SetFocus();
    EXPECT_EQ(Window.GetFocusForm(), Form);
    EXPECT_EQ(Form->GetFocusedChild(), Children[1]);
    // A widget's own SetFocus needs it visible and enabled, and focusable.
    Children[1]->Show(true);
    Children[0]->SetFocus();
    EXPECT_EQ(Form->GetFocusedChild(), Children[1]);
    Children[3]->Enable(false);
    Children[3]->SetFocus();
    EXPECT_EQ(Form->GetFocusedChild(), Children[1]);
    Children[3]->Enable(true);
    Children[3]->SetFocus();
    EXPECT_TRUE(Children[3]->HasFocus());
    // Hiding the focused child moves the focus on.
    Children[3]->Show(false);
    EXPECT_EQ(Form->GetFocusedChild(), Children[1]);
}

TEST_F(FormFocusTest, KeysReachTheFocusedChildFirstAndTheFormWhenNotHandled)
{
    Form->SetFocus();
    Window.WindowProc(Platform::MsgKeyDown, 'A', int64(1 | 0x1E << 16));
    EXPECT_EQ(Events, (Lines{"b: key 65 30", "form: key 65 30"}));
    Events.clear();
    Children[1]->HandlesKeys = true;
    Window.WindowProc(Platform::MsgKeyDown, 'A', int64(1 | 0x1E << 16));
    Window.WindowProc(Platform::MsgChar, 'a', 1);
    EXPECT_EQ(Events, (Lines{"b: key 65 30", "b: char 97"}));
}

TEST_F(FormFocusTest, OpenAndCloseMoveTheKeyFocusBetweenOwnerAndForm)
{
    GForm* dialog = new GForm();
    Window.InsertChild(dialog);
    dialog->Show(false);
    dialog->Open(Form);
    EXPECT_TRUE(dialog->IsVisible());
    EXPECT_EQ(Window.GetFocusForm(), dialog);
    dialog->Close();
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_EQ(Window.GetFocusForm(), Form);
    // Without an owner nobody has the key focus afterwards.
    dialog->Open(nullptr);
    dialog->Close();
    EXPECT_EQ(Window.GetFocusForm(), nullptr);
    dialog->Open(Form);
    // Destroying the form gives the focus to its owner too.
    Window.RemoveChild(dialog);
    Window.InsertChild(dialog);
    delete dialog;
    EXPECT_EQ(Window.GetFocusForm(), Form);
}

TEST_F(FormFocusTest, BringingAChildToFrontTakesTheFocusFromTheFrontMostChild)
{
    // The focused child is the front-most one.
    Children[0]->Focusable = true;
    Form->SetFocusedChild(Children[0]);
    Form->BringChildToFront(Children[2]);
    EXPECT_EQ(Form->GetFirstChild(), Children[2]);
    EXPECT_EQ(Form->GetFocusedChild(), Children[1]);
}

TEST_F(FormFocusTest, DestroyingAFormDeletesItsChildren)
{
    Lines deleted;
    struct Counted : GProbe
    {
        Counted(Lines* record, const char* name) : GProbe(nullptr, name, 0, 0, 1, 1), Record(record), Label(name)
        {
        }
        ~Counted() override { Record->push_back(Label); }
        Lines* Record;
        std::string Label;
    };
    GForm* inner = new GForm();
    Form->InsertChild(inner);
    inner->InsertChild(new Counted(&deleted, "last"));
    inner->InsertChild(new Counted(&deleted, "first"));
    Form->RemoveChild(inner);
    delete inner;
    EXPECT_EQ(deleted, (Lines{"first", "last"}));
}

// A focused widget inside a child (a list's cell editor beside its scroll
// bar) has siblings that are not the form's children: Tab must still end.
TEST_F(FormFocusTest, TabFromAWidgetDeeperInTheTreeEndsOnTheFormsChildren)
{
    GProbe* holder = Children[2];
    GProbe* editor = new GProbe(&Events, "editor", 0, 0, 5, 5);
    GProbe* bar = new GProbe(&Events, "bar", 0, 0, 5, 5);
    holder->InsertChild(bar);
    holder->InsertChild(editor);
    editor->Focusable = true;

    struct Case
    {
        bool directChildrenFocus;
        GWidget* expected;
    };
    const Case cases[] = {{true, Children[1]}, {false, nullptr}};
    for (const Case& c : cases)
    {
        Children[1]->Focusable = c.directChildrenFocus;
        Children[3]->Focusable = c.directChildrenFocus;
        Form->SetFocusedChild(editor);
        ASSERT_EQ(Form->GetFocusedChild(), editor);
        Tab();
        EXPECT_EQ(Form->GetFocusedChild(), c.expected) << c.directChildrenFocus;
    }

    holder->RemoveChild(editor);
    holder->RemoveChild(bar);
    delete editor;
    delete bar;
}
