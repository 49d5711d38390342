/*
 * Turns a form definition file into live widgets in two steps. The descriptions at the top tell
 * the text reader which members each prototype has, and GPForm::LoadFromFile uses them to fill a
 * GPForm and its list of control prototypes. GPForm::CreateWidget then creates the form's
 * background and header and asks each control prototype to build its widget inside it. Prototypes
 * are plain data that can be deleted afterwards, while the widgets belong to the form.
 */
#include "gui/FormPrototypes.h"

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/dstruct/Tokenizer.h"
#include "core/io/FileSystem.h"
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/DropList.h"
#include "gui/EditBox.h"
#include "gui/Form.h"
#include "gui/GameList.h"
#include "gui/Label.h"
#include "gui/ListBox.h"
#include "gui/MultiColumnList.h"
#include "gui/RadioButtonGroup.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"

// PControls holds pointers to this base, and the list names the concrete control classes that can
// stand behind them. GPWidget and GPForm are left out: the first only adds a size for others to
// inherit, the second is the form itself.
G_RTTI_DESCRIBE(GPFixWidget)
{
    rtti.Children<GPComplexButton, GPCheckBox, GPDropList, GPSlider, GPLabel, GPRadioGroup, GPGroupBox,
                  GPEditBox, GPListBox, GPGameList, GPMultiColumnList, GPTextBox>();
    G_RTTI_MEMBER(PosX);
    G_RTTI_MEMBER(PosY);
    G_RTTI_MEMBER(ResourceID);
}

// The size is split off because buttons, check boxes, drop lists and sliders do not take a width
// and height from this pair.
G_RTTI_DESCRIBE(GPWidget)
{
    rtti.Base<GPFixWidget>();
    G_RTTI_MEMBER(Width);
    G_RTTI_MEMBER(Height);
}

G_RTTI_DESCRIBE(GPComplexButton)
{
    rtti.Base<GPFixWidget>();
    G_RTTI_MEMBER(Text);
    G_RTTI_MEMBER(Size);
}

G_RTTI_DESCRIBE(GPCheckBox)
{
    rtti.Base<GPFixWidget>();
    G_RTTI_MEMBER(Text);
}

// Width is a member of its own here, as the base has none; 0 keeps the width of the box glyph.
G_RTTI_DESCRIBE(GPDropList)
{
    rtti.Base<GPFixWidget>();
    G_RTTI_MEMBER(Value);
    G_RTTI_MEMBER(Items);
    G_RTTI_MEMBER(Width);
}

G_RTTI_DESCRIBE(GPSlider)
{
    rtti.Base<GPFixWidget>();
    G_RTTI_MEMBER(TickCount);
    G_RTTI_MEMBER(Value);
    G_RTTI_MEMBER(Items);
}

G_RTTI_DESCRIBE(GPLabel)
{
    rtti.Base<GPWidget>();
    G_RTTI_MEMBER(Font);
    G_RTTI_MEMBER(Text);
    G_RTTI_MEMBER(Align);
}

// The inherited Height is not in pixels for this control: CreateWidget uses it as the number of
// buttons in one run before the next begins.
G_RTTI_DESCRIBE(GPRadioGroup)
{
    rtti.Base<GPWidget>();
    G_RTTI_MEMBER(Items);
    G_RTTI_MEMBER(Gap1);
    G_RTTI_MEMBER(Gap2);
    G_RTTI_MEMBER(Value);
}

G_RTTI_DESCRIBE(GPGroupBox)
{
    rtti.Base<GPWidget>();
    G_RTTI_MEMBER(Background);
}

G_RTTI_DESCRIBE(GPEditBox)
{
    rtti.Base<GPWidget>();
    G_RTTI_MEMBER(Font);
    G_RTTI_MEMBER(Background);
}

// Building on the edit box prototype brings in Font and Background along with position and size;
// the other list and text box prototypes do the same.
G_RTTI_DESCRIBE(GPListBox)
{
    rtti.Base<GPEditBox>();
    G_RTTI_MEMBER(Lines);
    G_RTTI_MEMBER(Scrollbars);
    G_RTTI_MEMBER(Selectable);
    G_RTTI_MEMBER(Align);
    G_RTTI_MEMBER(Items);
}

G_RTTI_DESCRIBE(GPGameList)
{
    rtti.Base<GPEditBox>();
    G_RTTI_MEMBER(Lines);
    G_RTTI_MEMBER(Selectable);
    G_RTTI_MEMBER(Width2);
    G_RTTI_MEMBER(Width3);
    G_RTTI_MEMBER(Gap1);
    G_RTTI_MEMBER(Gap2);
}

G_RTTI_DESCRIBE(GPMultiColumnList)
{
    rtti.Base<GPEditBox>();
    G_RTTI_MEMBER(Lines);
    G_RTTI_MEMBER(Scrollbars);
    G_RTTI_MEMBER(Selectable);
    G_RTTI_MEMBER(Align);
    G_RTTI_MEMBER(Gap);
    G_RTTI_MEMBER(Columns);
}

G_RTTI_DESCRIBE(GPTextBox)
{
    rtti.Base<GPEditBox>();
    G_RTTI_MEMBER(Lines);
    G_RTTI_MEMBER(Scrollbars);
    G_RTTI_MEMBER(AlignVerticalCentre);
    G_RTTI_MEMBER(Align);
}

G_RTTI_DESCRIBE(GPForm)
{
    rtti.Base<GPWidget>();
    G_RTTI_MEMBER(DefinitionHeader);
    G_RTTI_MEMBER(Background);
    G_RTTI_MEMBER(Header);
    G_RTTI_MEMBER(PControls);
}

namespace
{
const char kFormPrototypesSource[] = "gui/FormPrototypes";

// Returns a string by value, so a pointer taken with CStr() directly on the result is good only
// until the end of that statement.
GWideString Translate(const GWideString& key)
{
    return GLocalizer::Get().Find(key);
}

// Prototypes may ask for the four text fonts only.
uint32 FontOf(GStandardFont font)
{
    // A font outside the named cases falls back to the small one instead of failing.
    switch (font)
    {
    case STD_FONT_MEDIUM:
    case STD_FONT_MEDIUM_SHADOWED:
    case STD_FONT_LARGE_SHADOWED:
        return GWidgetResources::GetFont(font);
    default:
        return GWidgetResources::GetFont(STD_FONT_SMALL);
    }
}
} // namespace

// The common start of the control prototypes. The widget is inserted before the caller runs its
// Create, because a Create may need the tree: an edit box looks up its window there to start the
// blink timer. The rectangle is also set first, since some controls keep the width they find. From
// the insertion on, the form owns the widget and deletes it.
template <typename W> W* GPFixWidget::NewWidget(GForm* parent, int width, int height)
{
    W* widget = new W();
    widget->SetIdentifier(ResourceID);
    parent->InsertChild(widget);
    widget->SetRect(PosX, PosY, width, height);
    return widget;
}

GWidget* GPComplexButton::CreateWidget(GForm* parent)
{
    // Given no size here; Create receives Size instead.
    GComplexButton* button = NewWidget<GComplexButton>(parent, 0, 0);
    button->Create(Size, Translate(Text).CStr());
    return button;
}

GWidget* GPCheckBox::CreateWidget(GForm* parent)
{
    GCheckBox* box = NewWidget<GCheckBox>(parent, 0, 0);
    box->Create();
    box->SetText(Translate(Text).CStr());
    return box;
}

GWidget* GPDropList::CreateWidget(GForm* parent)
{
    GDropList* list = NewWidget<GDropList>(parent, 0, 0);
    list->Create();
    // Has to follow Create, which sets the box to its glyph's width and would undo the stretch.
    list->SetBoxWidth(Width);
    for (const GWideString& item : Items)
        list->AddItem(Translate(item).CStr(), 0);
    // Selected after the items are in, because an index past the list is refused: with three
    // items, 2 is accepted and 3 is not.
    list->SetSelection(Value);
    return list;
}

GWidget* GPSlider::CreateWidget(GForm* parent)
{
    GSliderH* slider = NewWidget<GSliderH>(parent, 0, 0);
    slider->Create(PosX, PosY, 0, TickCount, Value, Items);
    return slider;
}

GWidget* GPLabel::CreateWidget(GForm* parent)
{
    GLabel* label = NewWidget<GLabel>(parent, Width, Height);
    label->Create(FontOf(Font));
    label->SetAlign(Align);
    label->SetText(Translate(Text).CStr());
    return label;
}

GWidget* GPRadioGroup::CreateWidget(GForm* parent)
{
    GRadioButtonGroup* group = NewWidget<GRadioButtonGroup>(parent, 0, 0);
    group->Create(Gap1, Gap2);
    // At least 1, as Height divides the index below; a 0 from the file would be a division by
    // zero.
    if (Height < 1)
        Height = 1;
    const int32 count = Items.GetCount();
    for (int32 i = 0; i < count; ++i)
    {
        const GWideString text = Items[i].IsEmpty() ? GWideString() : Translate(Items[i]);
        // The remainder counts within a run and the quotient counts the runs. With Height 2, the
        // items 0 to 4 get the pairs (0, 0), (1, 0), (0, 1), (1, 1) and (0, 2). The last argument
        // is true for the final button only.
        group->AddButton(text.CStr(), i % Height, i / Height, i == count - 1);
    }
    // The group keeps only a value one of its buttons has.
    group->SetValue(Value);
    // The prototype takes over what the group settled on, so Value can differ from the file
    // afterwards.
    Value = group->GetValue();
    group->SetValue(Value);
    return group;
}

GWidget* GPGroupBox::CreateWidget(GForm* parent)
{
    GGroupBox* box = NewWidget<GGroupBox>(parent, Width, Height);
    box->Create(Background);
    return box;
}

GWidget* GPEditBox::CreateWidget(GForm* parent)
{
    // The height is left at 0 because Create works it out from the font: a font height of 14 gives
    // 26 with the background and 14 without. Width must already be set, as Create sizes the text
    // frame from it.
    GEditBox* box = NewWidget<GEditBox>(parent, Width, 0);
    box->Create(FontOf(Font), Background, false);
    return box;
}

GWidget* GPListBox::CreateWidget(GForm* parent)
{
    GListBox* list = NewWidget<GListBox>(parent, Width, 0);
    list->Create(FontOf(Font), Lines, Background, Scrollbars, Align, Selectable);
    // The items can be added only once the list is created; all of them get the skin's normal
    // colour.
    for (const GWideString& item : Items)
        list->AddItem(Translate(item).CStr(), "", GetSkin().NormalColor, 0);
    return list;
}

GWidget* GPGameList::CreateWidget(GForm* parent)
{
    GGameList* list = NewWidget<GGameList>(parent, Width, 0);
    list->Create(FontOf(Font), Lines, Width2, Width3, Gap1, Gap2, true, true, true);
    return list;
}

GWidget* GPMultiColumnList::CreateWidget(GForm* parent)
{
    // The file describes only the columns; no rows are added here.
    GMultiColumnList* list = NewWidget<GMultiColumnList>(parent, Width, 0);
    list->Create(FontOf(Font), Lines, Columns, Gap, true, Scrollbars, Align, Selectable);
    return list;
}

GWidget* GPTextBox::CreateWidget(GForm* parent)
{
    GTextBox* box = NewWidget<GTextBox>(parent, Width, 0);
    box->Create(FontOf(Font), Lines, Background, Scrollbars, Align, AlignVerticalCentre);
    return box;
}

// The control prototypes belong to this object. Deleting them does not touch the widgets they
// built.
GPForm::~GPForm()
{
    for (GPFixWidget* control : PControls)
        delete control;
}

bool GPForm::LoadFromFile(const char* fileName)
{
    // Tested before the tokenizer opens the file, so that a missing file is reported to the caller
    // while a damaged one ends in the panic below.
    if (!GetFileSystem().FileExists(fileName))
        return false;
    GTokenizer tokenizer(fileName);
    // In throwing mode every complaint of the reader, its own checks
    // included, carries the file name and line; a form file is local data,
    // so the complaint then stops the program.
    tokenizer.SetThrowErrors(true);
    try
    {
        tokenizer.Next();
        // The brace is checked but not stepped over: the reader is called with it as the current
        // token.
        if (tokenizer.Token != GTokenizer::LeftBrace)
            tokenizer.Error("'{' expected");
        GRTTI::ParseReadValueTextP(&tokenizer, GRTTIOf<GPForm>(), this, nullptr);
    }
    catch (const GError& error)
    {
        G_LOG_LOCATION(kFormPrototypesSource, "GPForm::LoadFromFile");
        GLogger::Panic("Damaged form definition %s", error.What());
    }
    return true;
}

GWidget* GPForm::CreateWidget(GForm* form)
{
    const GWideString header = Header.IsEmpty() ? GWideString() : Translate(Header);
    // A null pointer, not an empty string, tells CreateAt to make no header frame. The translated
    // text sits in a local variable because this pointer is still used in the statements below.
    const GWChar* headerText = Header.IsEmpty() ? nullptr : header.CStr();
    // Only a form without a background uses Width and Height from the file; otherwise the image
    // decides the size. The owner is null in both calls, and GForm::Create sets the real one
    // afterwards.
    if (Background == STD_BACK_NONE)
        form->CreateFilled(0, PosX, PosY, Width, Height, nullptr, headerText);
    else
        form->CreateWithImage(GetStandardBackground(Background), PosX, PosY, nullptr, headerText);
    // The controls come after the form, whose frame has to exist before theirs. Empty entries in
    // the list are skipped.
    for (GPFixWidget* control : PControls)
        if (control != nullptr)
            control->CreateWidget(form);
    return form;
}

// Other values, STD_BACK_NONE among them, give the medium menu background, so a caller has to
// handle "no background" beforehand, as CreateWidget does.
uint32 GPForm::GetStandardBackground(GStandardBackground background)
{
    switch (background)
    {
    case STD_BACK_BUTTON_MENU:
    case STD_BACK_MESSAGE_BOX:
    case STD_BACK_MESSAGE_BOX_NO_BTN:
    case STD_BACK_FULLSCREEN:
        return GWidgetResources::GetBackground(background);
    default:
        return GWidgetResources::GetBackground(STD_BACK_MEDIUM_MENU);
    }
}
