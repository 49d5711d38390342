/*
 * Builds a dialog from a packed type argument, whose low half picks the buttons and whose high
 * half picks the look of the text. A key press or a button click ends in Answer, which closes the
 * box and then sends the result code. The window's modal state is taken in Open and given back in
 * Close, or in the destructor when the box is deleted while still on show.
 */
#include "gui/MessageBox.h"

#include <initializer_list>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"
#include "platform/Events.h"

namespace
{
const char kMessageBoxSource[] = "gui/MessageBox";

// The box is centred on this screen whatever the window's reference size.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

constexpr int kTextX = 20;
constexpr int kTextY = 50;
constexpr int kButtonY = 240;
constexpr int kLeftButtonX = 210;
constexpr int kRightButtonX = 352;
constexpr int kButtonSize = 0;

struct GButtonLook
{
    const char* CaptionKey;
    uint32 Result;
};
// The rows stand in ButtonIndex order, because this table and Buttons are indexed with the same
// number. A new button needs its row at the same position as its enum value.
constexpr GButtonLook kButtons[GMessageBox::ButtonCount] = {
    {"KEY_Widget_OK", GMessageBox::ResultOk},         {"KEY_Widget_Yes", GMessageBox::ResultYes},
    {"KEY_Widget_No", GMessageBox::ResultNo},         {"KEY_Widget_Retry", GMessageBox::ResultRetry},
    {"KEY_Widget_Ignore", GMessageBox::ResultIgnore},
};
} // namespace

GMessageBox::~GMessageBox()
{
    // Close has already left the modal state for a box that was answered, so this is for one
    // deleted while open.
    if (Modal && Visible)
        LeaveModal();
}

void GMessageBox::Create(const GWChar* header, const GWChar* text, int32 type, bool modal)
{
    // A type argument of 0x10004 gives Type 4, a Yes/No box; the 0x10000 is OptionSmallFont, read
    // from the argument further down because Type no longer holds it.
    Type = type & 0xFFFF;
    Modal = modal;
    const GStandardBackground backgroundKind =
        Type == TypeButtonless ? STD_BACK_MESSAGE_BOX_NO_BTN : STD_BACK_MESSAGE_BOX;
    CreateWithImage(GWidgetResources::GetBackground(backgroundKind), 0, 0, nullptr,
                    header != nullptr ? header : u"MessageBox");
    // Centring needs the form's final size, so it follows CreateWithImage. A box 400 wide lands at
    // x = (1024 - 400) / 2 = 312.
    SetPosition((kScreenWidth - Width) / 2, (kScreenHeight - Height) / 2);
    SetCursor(0, 0xFFFFFFFFu);

    const bool small = (type & OptionSmallFont) != 0;
    const bool withBackground = (type & OptionBackground) != 0;
    const bool left = (type & OptionLeftAligned) != 0;
    // The small font wins when both options are set; the text box still gets its background then.
    const GStandardFont font = small            ? STD_FONT_SMALL
                               : withBackground ? STD_FONT_MEDIUM
                                                : STD_FONT_MEDIUM_SHADOWED;
    InsertChild(&Text);
    // The left margin is repeated on the right, so a box 400 wide has 360 for text. The height is
    // given as 0, and the line count goes to Create instead.
    Text.SetRect(kTextX, kTextY, Width - 2 * kTextX, 0);
    Text.Create(GWidgetResources::GetFont(font), small ? 10 : 7, withBackground, false,
                left ? 0 : GTextBox::kAlignCentre, !left);
    SetText(text);

    struct Placed
    {
        ButtonIndex Button;
        int X;
    };
    // Buttons the type does not use are never inserted or created; they stay idle members.
    auto place = [this](std::initializer_list<Placed> buttons)
    {
        for (const Placed& p : buttons)
        {
            GComplexButton& button = Buttons[p.Button];
            InsertChild(&button);
            button.SetRect(p.X, kButtonY, 0, 0);
            button.Create(kButtonSize, GLocalizer::Get().Lookup(kButtons[p.Button].CaptionKey).CStr());
        }
    };
    switch (Type)
    {
    case TypeOk:
        place({{ButtonOk, kRightButtonX}});
        break;
    case TypeYesNo:
        place({{ButtonYes, kLeftButtonX}, {ButtonNo, kRightButtonX}});
        break;
    case TypeRetryIgnore:
        place({{ButtonRetry, kLeftButtonX}, {ButtonIgnore, kRightButtonX}});
        break;
    case TypeButtonless:
        break;
    default:
        G_LOG_LOCATION(kMessageBoxSource, "GMessageBox::Create");
        GLogger::Panic("Unsupported messagebox type");
    }
}

void GMessageBox::SetText(const GWChar* text)
{
    // AddText adds to what is there, so the old message has to go first. A null text leaves an
    // empty message.
    Text.Clear();
    Text.AddText(GWideString(text != nullptr ? text : u""), GetSkin().NormalColor);
}

bool GMessageBox::OnKeyDown(uint32 virtualKey, int)
{
    // Escape on an OK box answers ResultOk like Enter, while on a Yes/No box it means No.
    // Retry/Ignore and buttonless boxes swallow both keys without an answer.
    const bool enter = virtualKey == Platform::VkReturn;
    if (enter || virtualKey == Platform::VkEscape)
    {
        if (Type == TypeOk)
            Answer(ResultOk);
        else if (Type == TypeYesNo)
            Answer(enter ? ResultYes : ResultNo);
    }
    // Nothing typed into the box reaches the form beneath it.
    return true;
}

bool GMessageBox::OnCommand(GWidget* sender, uint32 code, uint32)
{
    if (code != ButtonCode::Click)
        return false;
    for (int i = 0; i < ButtonCount; ++i)
        if (sender == &Buttons[i])
        {
            // The receiver of the result may delete the box inside this call, so the loop must end
            // here without touching Buttons again.
            Answer(kButtons[i].Result);
            break;
        }
    return true;
}

void GMessageBox::Open(GForm* owner)
{
    // The form opens first, and a box that has no window then simply opens without becoming modal.
    GForm::Open(owner);
    if (Modal)
        if (GWindow* window = GetWindow())
            window->SetFormModal(this, false);
}

void GMessageBox::Close()
{
    GForm::Close();
    if (Modal)
        LeaveModal();
}

void GMessageBox::Answer(uint32 code)
{
    Close();
    // This must stay the last step, as the members may no longer exist when it returns.
    SendCommand(code, 0);
}

void GMessageBox::LeaveModal()
{
    // Only a box the window holds as modal: a modal box answered or deleted
    // without having been opened was never made modal, and the window stops
    // the program for a form that is not.
    GWindow* window = GetWindow();
    // The window can hold the box in either of two places, so both are compared. Once neither
    // names it, a further call does nothing, which lets Close and the destructor both come here.
    if (window != nullptr && (window->GetModalForm() == this || window->GetLowModalForm() == this))
        window->UnsetFormModal(this);
}
