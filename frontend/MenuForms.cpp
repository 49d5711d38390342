/*
 * Builds the menu forms from their files and turns button clicks into command codes sent upward.
 * The menus based on GGameMenuForm share one path: OnCommand passes the click to PostButtonCode,
 * which uses the button's id as an index into the form's code table. Two file-level values keep
 * the last options page and connection kind, and CreateSubMenu replays such a choice as a click
 * while the new menu is still being constructed. The difficulty form maps its ids itself. Handling
 * a code may delete the sender, so sending it comes last.
 */
#include "frontend/MenuForms.h"

#include <cstdio>
#include <memory>

#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "engine/include/Engine.h"
#include "engine/2d/Layout.h"
#include "engine/2d/VideoFrame.h"
#include "engine/include/EngineInit.h"
#include "engine/include/IEngine.h"
#include "gui/Button.h"
#include "gui/Label.h"
#include "platform/Events.h"

namespace
{
constexpr uint32 kCursorColor = 0xFFFFFFFFu;

// The choices that outlive the menus.
int32 LastOptionsPage = 0;
// Both choices start at 0, the first button, so a menu opened for the first time clicks that one.
int32 LastMultiChoice = 0;


// The id of a button that is a direct child of the form, -1 otherwise.
int32 ButtonId(GForm* form, GWidget* sender)
{
    return sender != nullptr && sender->GetParent() == form ? sender->GetIdentifier() : -1;
}

GWideString Widen(const char* text) { return GWideString(GBaseString<char>(text)); }
} // namespace

void GGameMenuForm::SetHighlightedButton(GWidget* button)
{
    // A null or a widget of another kind fails the cast: it is stored but nothing lights up.
    // Passing the current button again switches it off and on, so it stays lit.
    if (auto* previous = dynamic_cast<GGenericButton*>(Highlighted))
        previous->SetHighlight(false);
    Highlighted = button;
    if (auto* next = dynamic_cast<GGenericButton*>(Highlighted))
        next->SetHighlight(true);
}

bool GGameMenuForm::PostButtonCode(GWidget* sender, uint32 code, const uint32* codes, int count, int32* remember)
{
    const int32 id = ButtonId(this, sender);
    // A sender that is no direct child has id -1 and fails here, as does an id past the table:
    // with 8 codes, ids 0 to 7 pass.
    if (code != ButtonCode::Click || id < 0 || id >= count)
        return false;
    // Highlight and remembered id are written before the code goes out, since the form may be gone
    // afterwards.
    SetHighlightedButton(sender);
    if (remember != nullptr)
        *remember = id;
    // The router may delete this form while it handles the code.
    SendCommand(codes[id], 0);
    return true;
}

GMainMenuForm::GMainMenuForm(GWidget* parent)
{
    GILayout& layout = Layout();
    // The movie frame is made before the form so that it lies beneath it. Without the file
    // MovieFrame stays 0, and the later movie steps, here, in RestartMovie and in the destructor,
    // are skipped.
    if (GetFileSystem().FileExists(kMovie))
        layout.CreateFrame(MovieFrame, GFrame::KindVideo, parent->GetFrame(), 0, 0, 1024, 768,
                           ANCHOR_LEFT | ANCHOR_TOP);
    parent->InsertChild(this);
    CreateFromFile(0, 0, kFormFile, nullptr);
    GetControl<GLabel>(LabelVersion)->SetText(VersionText().CStr());
    GetControl<GLabel>(LabelBuild)->SetText(BuildText().CStr());
    // This button's id, 10, lies past the eight codes, so clicking it sends nothing.
    auto* silent = GetControl<GGenericButton>(ButtonSilent);
    silent->SetClickSound(0);
    silent->SetHoverSound(0);
    SetCursor(0, kCursorColor);
    Music = MenuMusic::Start(kMusic);
    if (MovieFrame != 0)
        layout.OpenVideo(MovieFrame, kMovie);
}

GMainMenuForm::~GMainMenuForm()
{
    MenuMusic::Stop(Music, kMusic);
    Music = 0;
    // The movie frame was created under the parent's frame, not the form's, so it is closed and
    // destroyed here.
    if (MovieFrame != 0)
    {
        GILayout& layout = Layout();
        layout.CloseVideo(MovieFrame);
        layout.DestroyFrame(MovieFrame);
        MovieFrame = 0;
    }
}

bool GMainMenuForm::OnCommand(GWidget* sender, uint32 code, uint32)
{
    return PostButtonCode(sender, code, kCodes, 8);
}

void GMainMenuForm::RestartMovie()
{
    // UpdateVideo runs on each call, not just at the end; its result tells when the movie has
    // closed and must be opened again on the same frame.
    if (MovieFrame != 0 && Layout().UpdateVideo(MovieFrame) == GVideoFrame::Closed)
        Layout().OpenVideo(MovieFrame, kMovie);
}

void GMainMenuForm::SetPlayerName(const GWChar* text) { GetControl<GLabel>(LabelPlayerName)->SetText(text); }

GWideString GMainMenuForm::VersionText()
{
    char text[64];
    // The middle number is padded to two digits: 1, 5, 7 would read "version: 1.05.7".
    std::snprintf(text, sizeof(text), "version: %d.%02d.%d", kVersion[0], kVersion[1], kVersion[2]);
    return Widen(text);
}

GWideString GMainMenuForm::BuildText()
{
    GFileSystem& files = GetFileSystem();
    if (!files.FileExists(kBuildFile))
        return Widen("build: 00");
    std::unique_ptr<GStream> stream(files.OpenRead(kBuildFile, nullptr));
    if (!stream)
        return Widen("build: 00");
    // One decimal number as "%d" reads it; only the head of the file counts.
    char head[64] = {};
    // At most 63 bytes are read into the zeroed buffer, so the text sscanf gets always ends in a
    // zero.
    stream->ReadSome(head, sizeof(head) - 1);
    int number = 0;
    // A file that opens but does not start with a number gives "build: 0.0", unlike the "build:
    // 00" of a missing one; "1234" gives "build: 0.1234".
    if (std::sscanf(head, "%d", &number) != 1)
        number = 0;
    char text[32];
    std::snprintf(text, sizeof(text), "build: 0.%d", number);
    return Widen(text);
}

// Must be called from the derived form's constructor body: OnCommand is virtual, and only there
// does the replayed click reach the derived form's own code table. The children have to be built
// first, or FindChild would have no button to find.
void GGameMenuForm::CreateSubMenu(GWidget* parent, const char* fileName, GForm* owner, int32 reopen)
{
    parent->InsertChild(this);
    CreateFromFile(11, 47, fileName, owner);
    SetCursor(0, kCursorColor);
    // The button chosen last is clicked again, so its page opens at once.
    if (GWidget* last = reopen >= 0 ? FindChild(reopen) : nullptr)
        OnCommand(last, ButtonCode::Click, 0);
}

// The -1 means no button is clicked, so this menu opens without a choice.
GStartMenuForm::GStartMenuForm(GWidget* parent, GForm* owner) { CreateSubMenu(parent, kFormFile, owner, -1); }

bool GStartMenuForm::OnCommand(GWidget* sender, uint32 code, uint32)
{
    return PostButtonCode(sender, code, kCodes, 3);
}

GOptionsMenuForm::GOptionsMenuForm(GWidget* parent, GForm* owner)
{
    CreateSubMenu(parent, kFormFile, owner, LastOptionsPage);
}

bool GOptionsMenuForm::OnCommand(GWidget* sender, uint32 code, uint32)
{
    // Back is no page: remembered, it would close the menu again each time
    // the menu reopens it.
    const bool back = sender != nullptr && sender->GetParent() == this && sender->GetIdentifier() == ButtonBack;
    // Back still highlights and sends its code, but the stored page stays. After audio (2) and
    // then Back (3), the next options menu clicks 2 again.
    return PostButtonCode(sender, code, kCodes, 4, back ? nullptr : &LastOptionsPage);
}

int32 GOptionsMenuForm::GetLastPage() { return LastOptionsPage; }

void GOptionsMenuForm::SetLastPage(int32 page) { LastOptionsPage = page; }

GMultiMenuForm::GMultiMenuForm(GWidget* parent) { CreateSubMenu(parent, kFormFile, nullptr, LastMultiChoice); }

bool GMultiMenuForm::OnCommand(GWidget* sender, uint32 code, uint32)
{
    // Back is remembered here, unlike in the options menu: its id 2 equals kNoChoice, so it leaves
    // the same value as ClearSelection.
    return PostButtonCode(sender, code, kCodes, 3, &LastMultiChoice);
}

void GMultiMenuForm::ClearSelection()
{
    // kNoChoice is not negative, so the next menu still looks for a button 2 and clicks it if the
    // file has one.
    LastMultiChoice = kNoChoice;
    SetHighlightedButton(nullptr);
}

int32 GMultiMenuForm::GetLastChoice() { return LastMultiChoice; }

void GMultiMenuForm::SetLastChoice(int32 choice) { LastMultiChoice = choice; }

GDifficultyForm::GDifficultyForm(GWidget* parent, GForm* owner)
{
    parent->InsertChild(this);
    int x = 0, y = 0, width = 0, height = 0;
    parent->GetRect(x, y, width, height);
    // The panel image is the form's background (glyph 0); the form's own
    // destructor releases it.
    uint32 sheet = 0;
    GEngine::GetCurrent()->LoadFont(sheet, kPanelImage);
    ImageSheet = sheet;
    ImageGlyph = 0;
    // The centring assumes a form of 420 x 240. In a 1024 x 768 parent that gives x = 302 and y =
    // 264 - 120 = 144.
    CreateFromFile((width - 420) / 2, (height - 240) / 2 - 120, kFormFile, owner);
    GetChild(WidgetHidden)->Show(false);
    SetCursor(0, kCursorColor);
    // Escape reaches the form that holds the keys.
    SetFocus();
}

bool GDifficultyForm::OnCommand(GWidget* sender, uint32 code, uint32)
{
    const int32 id = ButtonId(this, sender);
    // The ids start at 3 and index no table, so they are checked one by one; past this test, an id
    // that is neither Normal nor Hard must be Cancel.
    if (code != ButtonCode::Click || (id != ButtonNormal && id != ButtonHard && id != ButtonCancel))
        return false;
    SendCommand(id == ButtonNormal ? Cmd::CampaignNormal
                : id == ButtonHard ? Cmd::CampaignHard
                                   : Cmd::CampaignCancel,
                0);
    return true;
}

bool GDifficultyForm::OnKeyDown(uint32 virtualKey, int scanCode)
{
    // Escape sends the cancel code directly, so it works even when the form file has no Cancel
    // button.
    if (virtualKey != Platform::VkEscape)
        return GForm::OnKeyDown(virtualKey, scanCode);
    // The router deletes this form while it handles the code.
    SendCommand(Cmd::CampaignCancel, 0);
    return true;
}
