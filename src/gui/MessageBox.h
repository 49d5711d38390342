#pragma once
// GMessageBox: the toolkit's question and notice dialog. A form on the
// skin's message-box background with a header, a word-wrapped text and up
// to two buttons (OK; Yes and No; Retry and Ignore; or none), centred on
// the 1024 x 768 reference screen. It answers by closing itself and then
// sending one result code upward with SendCommand, so whoever receives the
// code sees a closed box (no longer modal) and may delete it there.
//
//     auto* box = new GMessageBox();
//     window->InsertChild(box);
//     box->Create(header, text, GMessageBox::TypeYesNo, true);
//     box->Open(ownerForm);
//     ... ownerForm->OnCommand(box, GMessageBox::ResultYes, 0) ...
//
// The text box and the five buttons are members: they leave the box when
// it is destroyed, before the form deletes any other children.

#include "gui/Button.h"
#include "gui/Form.h"
#include "gui/TextBox.h"

class GMessageBox : public GForm
{
public:
    // Types: the low 16 bits of the type argument.
    enum : int32
    {
        TypeOk = 0,
        TypeYesNo = 4,
        TypeButtonless = 1971,
        TypeRetryIgnore = 1972,
    };
    // Option bits of the type argument's high half.
    enum : int32
    {
        OptionSmallFont = 0x10000,   // small font and 10 lines (else 7 lines)
        OptionLeftAligned = 0x20000, // alignment 0, not centred vertically
        OptionBackground = 0x40000,  // text-box background, plain medium font
    };
    // Result codes, one per button, sent with parameter 0.
    static constexpr uint32 ResultOk = GCode("XBM0");
    static constexpr uint32 ResultYes = GCode("YBM0");
    static constexpr uint32 ResultNo = GCode("ZBM0");
    static constexpr uint32 ResultRetry = GCode("[BM0");
    static constexpr uint32 ResultIgnore = GCode("\\BM0");

    // Button places in the box and their order (buttons 1 to 5).
    enum ButtonIndex
    {
        ButtonOk = 0,
        ButtonYes,
        ButtonNo,
        ButtonRetry,
        ButtonIgnore,
        ButtonCount
    };

    GMessageBox() = default;
    // A modal box that is still visible leaves the window's modal state.
    ~GMessageBox() override;

    // header and text are already translated; a null header shows
    // "MessageBox". The caller has inserted the box into its parent. A type
    // outside the four stops the program ("Unsupported messagebox type")
    // once the form is built.
    void Create(const GWChar* header, const GWChar* text, int32 type, bool modal);
    // Replaces the message.
    void SetText(const GWChar* text);

    // Enter and Escape answer an OK or Yes/No box; every key is handled.
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    // A button's click closes the box and sends the button's result code.
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    // A modal box becomes the window's modal form.
    void Open(GForm* owner) override;
    // A modal box leaves the modal state after the form has closed.
    void Close() override;

    int32 GetType() const { return Type; }
    bool IsModal() const { return Modal; }
    GTextBox& GetTextBox() { return Text; }
    GComplexButton& GetButton(ButtonIndex index) { return Buttons[index]; }

private:
    // Closes the box, then reports; the box may be gone on return.
    void Answer(uint32 code);
    void LeaveModal();

    GTextBox Text;
    GComplexButton Buttons[ButtonCount];
    int32 Type = 0;
    bool Modal = false;
};
