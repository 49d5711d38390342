#include "frontend/WarningForm.h"

#include "gui/TextBox.h"
#include "gui/Window.h"

namespace
{
constexpr int32 kTextBox = 0;
} // namespace

GWarningForm::GWarningForm(const GWChar* text, GWidget* parent, int x, int y, bool red, bool closable)
    : Closable(closable)
{
    parent->InsertChild(this);
    // The form it stands over is its owner: when the notice goes, the keys
    // go back there (with no owner they would go nowhere).
    Create(kFormFile, parent->GetForm());
    // The left edge at x, the vertical centre at y.
    SetPosition(x, y - Height / 2);
    GTextBox* box = GetControl<GTextBox>(kTextBox);
    box->Clear();
    box->AddText(GWideString(text), red ? kRedColor : kGoldColor);
    // The text box takes no input of its own, so every press on the notice
    // reaches the form, as every press beside it does.
    box->Enable(false);
    FocusedChild = this;
    SetFocus();
    if (GWindow* window = GetWindow())
    {
        window->SetFormModal(this, false);
        Modal = true;
    }
}

GWarningForm::~GWarningForm()
{
    if (Modal)
        EndModal();
}

bool GWarningForm::OnKeyDown(uint32, int)
{
    Dismiss();
    return true;
}

void GWarningForm::OnMouseDown(int, int, int) { Dismiss(); }

void GWarningForm::EndModal()
{
    if (!Modal)
        return;
    if (GWindow* window = GetWindow())
        window->UnsetFormModal(this);
    Modal = false;
}

void GWarningForm::Dismiss()
{
    if (!Closable || !Modal)
        return;
    EndModal();
    SendCommand(kDismissed, 0);
}
