/*
 * Builds a form's background and header, tracks which child takes the keys, and passes the key
 * focus between a form and its owner. The creation methods here end in CreateAt; the one that
 * reads a file gets there through GPForm, which then adds the controls. Keys enter through the
 * Route methods, go to FocusedChild first and fall back to the form, where Tab runs FocusNext. A
 * form must be inserted before it is created, since the focus calls look up its window.
 */
#include "gui/Form.h"

#include "core/io/FileSystem.h"
#include "engine/include/LayoutTypes.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "gui/FormPrototypes.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"
#include "platform/Events.h"


GForm::~GForm()
{
    // The keys go back to the owner only when this form had them: a form
    // closed behind the one that has them leaves them there.
    if (Parent != nullptr)
    {
        if (GWindow* window = GetWindow(); window != nullptr && window->GetFocusForm() == this)
            window->SetFocusForm(Owner);
    }
    // The loop relies on a deleted child unlinking itself, which moves FirstChild on; a child left
    // linked would be deleted twice.
    while (FirstChild != nullptr)
    {
        GWidget* child = FirstChild;
        delete child;
    }
    // The form holds one reference to its sheet, loaded or added at creation, and gives it back
    // here if the engine still exists.
    if (ImageSheet != 0)
    {
        if (GIEngine* engine = GEngine::GetCurrent())
            engine->ReleaseFont(ImageSheet);
        ImageSheet = 0;
    }
}

bool GForm::IsForm() { return true; }

bool GForm::OnKeyDown(uint32 virtualKey, int)
{
    if (virtualKey != Platform::VkTab)
        return false;
    // Passing FocusedChild itself always satisfies the test in FocusNext, even when it is null;
    // the search then starts at the first child.
    FocusNext(FocusedChild);
    return true;
}

void GForm::SetFocus()
{
    if (GWindow* window = GetWindow())
        window->SetFocusForm(this);
    // A child chosen earlier keeps the focus, so a form opened again continues where it was.
    if (FocusedChild == nullptr)
        for (GWidget* child = FirstChild; child != nullptr; child = child->GetNextSibling())
            if (child->CanFocus())
            {
                FocusedChild = child;
                break;
            }
}

// Unlike the destructor, this does not ask whether the form has the focus. Without an owner the
// window is given a null focus form.
void GForm::KillFocus()
{
    if (GWindow* window = GetWindow())
        window->SetFocusForm(Owner);
}

void GForm::EndModal() {}

void GForm::Open(GForm* owner)
{
    Owner = owner;
    Show(true);
    if (Frame != 0)
        Layout().BringToFront(Frame);
    SetFocus();
}

// Only hides the form: owner and focused child stay set, so it can be opened again.
void GForm::Close()
{
    Show(false);
    if (Owner != nullptr && Owner->GetFrame() != 0)
        Layout().BringToFront(Owner->GetFrame());
    KillFocus();
}

void GForm::Create(const char* fileName, GForm* owner)
{
    GPForm prototype;
    // False means the file was not found; a damaged file stops the program inside LoadFromFile.
    if (!prototype.LoadFromFile(fileName))
    {
        G_LOG_LOCATION("gui/Form", "GForm::Create");
        if (!GetFileSystem().FileExists(fileName))
            GLogger::Panic("Could not load form definition %s: it is in none of the game's data folders (%s). "
                           "The game's data is incomplete: install or build it again.",
                           fileName, GetFileSystem().DescribeSearchPaths().CStr());
        GLogger::Panic("Could not load form definition %s", fileName);
    }
    FileName = fileName;
    prototype.CreateWidget(this);
    // Must come after CreateWidget, which creates the form with a null owner and would overwrite
    // an earlier value.
    Owner = owner;
}

void GForm::CreateFromFile(int x, int y, const char* fileName, GForm* owner)
{
    Create(fileName, owner);
    // Moved last, because Create places the form at the position given in the file.
    SetPosition(x, y);
}

void GForm::Dismiss() {}

GWidget* GForm::GetChild(int32 identifier)
{
    GWidget* child = FindChild(identifier);
    if (child == nullptr)
    {
        G_LOG_LOCATION("gui/Form", "GForm::GetChild");
        GLogger::Panic("Form %s has no widget %d", Describe(), identifier);
    }
    return child;
}

void GForm::CreateAt(int x, int y, int width, int height, GForm* owner, const GWChar* header)
{
    Owner = owner;
    SetRect(x, y, width, height);
    Create();
    if (header != nullptr)
    {
        GILayout& layout = Layout();
        uint32 holder = 0;
        // The text hangs in a holder frame, so its offsets add up: 8 + 13 = 21 across and 8 + 6 =
        // 14 down from the form's corner.
        layout.CreateFrame(holder, GFrameKinds::KindImage, Frame, 8, 8, 0, 0, ANCHOR_LEFT | ANCHOR_TOP);
        layout.CreateFrame(HeaderFrame, GFrameKinds::KindText, holder, 13, 6, 0, 0, ANCHOR_LEFT | ANCHOR_TOP);
        layout.SetText(HeaderFrame, GWidgetResources::GetFont(STD_FONT_LARGE_SHADOWED), 0, header);
        layout.SetColor(HeaderFrame, GetSkin().HeaderColor);
    }
    // For a form read from a file this runs before its controls exist, so it finds no child to
    // focus.
    SetFocus();
}

void GForm::CreateWithImageFile(const char* fileName, int x, int y, GForm* owner, const GWChar* header)
{
    uint32 sheet = 0;
    GEngine::GetCurrent()->LoadFont(sheet, fileName);
    ImageSheet = sheet;
    ImageGlyph = 0;
    CreateAt(x, y, 0, 0, owner, header);
}

// The added reference is what the destructor releases; the caller's own reference to the sheet is
// untouched.
void GForm::CreateWithImage(uint32 sheet, int x, int y, GForm* owner, const GWChar* header)
{
    uint32 own = 0;
    GEngine::GetCurrent()->AddFontRef(own, sheet);
    ImageSheet = own;
    ImageGlyph = 0;
    CreateAt(x, y, 0, 0, owner, header);
}

void GForm::CreateFilled(uint32 colour, int x, int y, int width, int height, GForm* owner,
                         const GWChar* header)
{
    FillColor = colour;
    CreateAt(x, y, width, height, owner, header);
}

void GForm::SetHeaderText(const GWChar* text)
{
    if (HeaderFrame != 0)
        Layout().SetText(HeaderFrame, GWidgetResources::GetFont(STD_FONT_LARGE_SHADOWED), 0, text);
}

// Only records the choice: the window's focus form does not change. A widget deeper in the tree is
// accepted too.
void GForm::SetFocusedChild(GWidget* widget)
{
    if (widget != nullptr && widget->GetForm() == this && widget->CanFocus())
        FocusedChild = widget;
}

// Walks the siblings after the focused child and wraps to the first one. With children A, B, C
// where B has the focus and only A and B can take it, the walk tests C, wraps, and stops at A.
void GForm::FocusNext(GWidget* widget)
{
    if (widget != FocusedChild)
        return;
    GWidget* start = FocusedChild != nullptr ? FocusedChild->GetNextSibling() : nullptr;
    if (start == nullptr)
        start = FirstChild;
    GWidget* found = nullptr;
    if (start != nullptr)
    {
        // A focused widget deeper in the tree (a list's cell editor) starts
        // the walk among its own siblings, which the wrap to the form's
        // first child never leads back to: the second wrap ends that walk.
        bool wrapped = false;
        GWidget* current = start;
        while (true)
        {
            if (current->CanFocus())
            {
                found = current;
                break;
            }
            if (current->GetNextSibling() != nullptr)
                current = current->GetNextSibling();
            else if (FirstChild == nullptr || (wrapped && start->GetParent() != this))
                break;
            else
            {
                current = FirstChild;
                wrapped = true;
            }
            if (current == start)
            {
                // One full turn: the start is tested a second time.
                if (current->CanFocus())
                    found = current;
                break;
            }
        }
    }
    // Coming back to the focused child itself counts as finding nothing. With a single focusable
    // child, Tab therefore clears the focus, and the next Tab starts at the first child and finds
    // it again.
    if (found != nullptr && found != FocusedChild && found->CanFocus())
        FocusedChild = found;
    else
        FocusedChild = nullptr;
}

void GForm::RouteKeyDown(uint32 virtualKey, int scanCode)
{
    // A child that answers false passes the key on: an edit box refuses Tab, so the form's
    // OnKeyDown gets it and moves the focus.
    if (FocusedChild != nullptr && FocusedChild->OnKeyDown(virtualKey, scanCode))
        return;
    OnKeyDown(virtualKey, scanCode);
}

void GForm::RouteKeyUp(uint32 virtualKey, int scanCode)
{
    if (FocusedChild != nullptr && FocusedChild->OnKeyUp(virtualKey, scanCode))
        return;
    OnKeyUp(virtualKey, scanCode);
}

void GForm::RouteChar(uint32 character)
{
    // An edit box answers true to every character, even those it ignores, so none reach the form
    // while it is focused.
    if (FocusedChild != nullptr && FocusedChild->OnChar(character))
        return;
    OnChar(character);
}
