#pragma once
// GWarningForm: the front end's small modal notice. One text line (gold, or
// red for an error) in the text box of "menu/forms/Warning.form", shown over
// the caller's form; while it is up it is the window's modal form and so
// takes every key and click. A closable warning goes away from the modal
// state at the first key or mouse press and reports kDismissed upward; its
// owner deletes it then (the form never deletes itself). A warning that is
// not closable stays modal until EndModal or its destructor.

#include "gui/Form.h"

class GWarningForm : public GForm
{
public:
    // Sent with parameter 0 through SendCommand when the player dismisses a
    // closable warning.
    static constexpr uint32 kDismissed = GCode("RAW0");
    static constexpr uint32 kGoldColor = 0xFFCCAA20u;
    static constexpr uint32 kRedColor = 0xFFFF3F3Fu;
    static constexpr const char* kFormFile = "menu/forms/Warning.form";

    // text is already localised; the form's left edge goes to x and its
    // vertical centre to y, in the parent's coordinates. The window must
    // have no other modal form.
    GWarningForm(const GWChar* text, GWidget* parent, int x, int y, bool red, bool closable);
    // Leaves the modal state first when the form still holds it.
    ~GWarningForm() override;

    // Every key and every press is taken; only a closable form reacts.
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    void OnMouseDown(int button, int x, int y) override;
    // Leaves the modal state without a report.
    void EndModal() override;

    bool IsClosable() const { return Closable; }
    bool IsModal() const { return Modal; }

private:
    void Dismiss() override;

    bool Closable = false;
    bool Modal = false;
};
