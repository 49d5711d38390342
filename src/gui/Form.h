#pragma once
// GForm: a screen or dialog. A widget with a background (a skin image, any
// image, a fill colour or nothing), an optional header text, and children
// it owns and deletes. It keeps the focused child that gets keys first,
// moves the focus forward with Tab, and opens and closes over an owner
// form, which regains the key focus when this one closes.

#include "core/base/Logger.h"
#include "gui/Widget.h"

class GForm : public GWidget
{
public:
    GForm() = default;
    // Gives the key focus back to the owner (when inserted) and deletes the
    // children, front-most first. It does not leave a modal state.
    ~GForm() override;

    bool IsForm() override;
    // Tab moves the focus on (Shift+Tab too); other keys answer false.
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    // Makes this form the window's key-focus form; without a focused child
    // the first direct child that can take the focus gets it.
    void SetFocus() override;
    // The owner becomes the window's key-focus form.
    void KillFocus() override;
    virtual void EndModal();
    virtual void Open(GForm* owner);
    virtual void Close();

    // Reads the ".form" file (GPForm) and builds this form and its controls
    // from it; the caller has inserted the form first. A missing file stops
    // the program with "Could not load form definition %s".
    void Create(const char* fileName, GForm* owner);
    using GWidget::Create;
    // Create, then moves the form to (x, y) in its parent.
    void CreateFromFile(int x, int y, const char* fileName, GForm* owner);
    // Owners call it right before deleting the form; nothing here.
    virtual void Dismiss();

    // The common end of every creation (the caller has inserted the form):
    // rectangle, frame, optional header, and the key focus.
    void CreateAt(int x, int y, int width, int height, GForm* owner, const GWChar* header);
    // An image or sheet file through the engine (its glyph 0), at its size.
    void CreateWithImageFile(const char* fileName, int x, int y, GForm* owner, const GWChar* header);
    // A loaded sheet; the form takes a reference of its own.
    void CreateWithImage(uint32 sheet, int x, int y, GForm* owner, const GWChar* header);
    // A rectangle filled with the colour (0: invisible).
    void CreateFilled(uint32 colour, int x, int y, int width, int height, GForm* owner, const GWChar* header);

    // Only on a form created with a header.
    void SetHeaderText(const GWChar* text);
    // Takes the widget when its nearest form is this one and it can focus.
    void SetFocusedChild(GWidget* widget);
    // Moves the focus on from the widget when it is the focused child.
    void FocusNext(GWidget* widget);
    // Keys of the window's key-focus form: the focused child first, then
    // the form itself; they never travel further.
    void RouteKeyDown(uint32 virtualKey, int scanCode);
    void RouteKeyUp(uint32 virtualKey, int scanCode);
    void RouteChar(uint32 character);

    // The direct child with the identifier, for a form's code that relies
    // on its file: a file that lacks it stops the program with "Form %s has
    // no widget %d" (never a null widget). GetControl also checks the class.
    GWidget* GetChild(int32 identifier);
    template <typename T>
    T* GetControl(int32 identifier);

    GWidget* GetFocusedChild() const { return FocusedChild; }
    // The ".form" file the form was built from; empty for a form built in
    // code.
    const GBaseString<char>& GetFileName() const { return FileName; }
    GForm* GetOwner() const { return Owner; }
    uint32 GetHeaderFrame() const { return HeaderFrame; }

protected:
    uint32 HeaderFrame = 0;
    GWidget* FocusedChild = nullptr;
    GForm* Owner = nullptr;
    GBaseString<char> FileName;

private:
    // What the messages of GetChild call the form.
    const char* Describe() const { return FileName.IsEmpty() ? "(built in code)" : FileName.CStr(); }
};

template <typename T>
T* GForm::GetControl(int32 identifier)
{
    T* control = dynamic_cast<T*>(GetChild(identifier));
    if (control == nullptr)
    {
        G_LOG_LOCATION("gui/Form", "GForm::GetControl");
        GLogger::Panic("Form %s: widget %d is not of the expected class", Describe(), identifier);
    }
    return control;
}
