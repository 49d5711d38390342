#pragma once
// Widget prototypes: the records of a ".form" file. A form file is the
// reflection text of one GPForm: the form's position, size, background and
// header, and its controls in PControls, each a record of a GP class that
// builds the live widget of the class of the same name without the P:
//
//     {
//         enum GStandardBackground Background = STD_BACK_NONE;
//         int Width = 800;
//         int Height = 600;
//         wstring Header = "KEY_GUI_Options";
//         struct GPFixWidget*[] PControls = 2
//         {
//             GPLabel { int ResourceID = 1; wstring Text = "KEY_GUI_Volume"; },
//             GPComplexButton { int PosY = 500; int ResourceID = 2; wstring Text = "KEY_GUI_OK"; }
//         };
//     }
//
// Members missing from a file keep the defaults set here. Wide texts are
// localisation keys, translated when the widget is built; a key no table
// has shows itself. Fonts and backgrounds are the skin's (GStandardFont,
// GStandardBackground). GForm::Create reads a file and discards the
// prototype once the form is built.

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "gui/SkinInfo.h"
#include "gui/Widget.h"
#include "platform/Types.h"

class GForm;

// The base of every prototype: a widget whose size comes from the skin.
class GPFixWidget
{
public:
    GPFixWidget() = default;
    GPFixWidget(const GPFixWidget&) = delete;
    GPFixWidget& operator=(const GPFixWidget&) = delete;
    virtual ~GPFixWidget() = default;

    // Allocates the widget, gives it ResourceID, inserts it into the form
    // (it becomes the front-most child), sets its rectangle and creates it.
    // GPForm builds the form it is given instead. Returns the widget.
    virtual GWidget* CreateWidget(GForm* parent) = 0;
    // Constants of each class; the bits carry no meaning the toolkit uses.
    virtual uint32 GetKindBits() const = 0;
    virtual int32 GetTypeIndex() const = 0;

    int32 PosX = 16;
    int32 PosY = 16;
    int32 ResourceID = -1;

protected:
    // The allocation-to-insertion part every control shares.
    template <typename W> W* NewWidget(GForm* parent, int width, int height);
};
G_RTTI_CLASS(GPFixWidget)

// A prototype with its own size.
class GPWidget : public GPFixWidget
{
public:
    int32 Width = 32;
    int32 Height = 32;
};
G_RTTI_CLASS(GPWidget)

class GPComplexButton : public GPFixWidget
{
public:
    GWidget* CreateWidget(GForm* parent) override;
    uint32 GetKindBits() const override { return 0xC; }
    int32 GetTypeIndex() const override { return 1; }

    GWideString Text;
    // 0 small, 1 medium, any other large.
    int32 Size = 0;
};
G_RTTI_CLASS(GPComplexButton)

class GPCheckBox : public GPFixWidget
{
public:
    GWidget* CreateWidget(GForm* parent) override;
    uint32 GetKindBits() const override { return 0x8; }
    int32 GetTypeIndex() const override { return 2; }

    GWideString Text;
};
G_RTTI_CLASS(GPCheckBox)

class GPDropList : public GPFixWidget
{
public:
    GWidget* CreateWidget(GForm* parent) override;
    uint32 GetKindBits() const override { return 0x102000; }
    int32 GetTypeIndex() const override { return 3; }

    // The selection.
    int32 Value = 0;
    // Keys of the items, added with data 0.
    GArray<GWideString> Items;
    // The box's width; 0 keeps the glyph's.
    int32 Width = 0;
};
G_RTTI_CLASS(GPDropList)

class GPSlider : public GPFixWidget
{
public:
    GWidget* CreateWidget(GForm* parent) override;
    uint32 GetKindBits() const override { return 0x103000; }
    int32 GetTypeIndex() const override { return 10; }

    // The maximum value.
    int32 TickCount = 10;
    int32 Value = 0;
    // Keys of the labels above the track; the slider translates them.
    GArray<GWideString> Items;
};
G_RTTI_CLASS(GPSlider)

class GPLabel : public GPWidget
{
public:
    GWidget* CreateWidget(GForm* parent) override;
    uint32 GetKindBits() const override { return 0x829; }
    int32 GetTypeIndex() const override { return 5; }

    GStandardFont Font = STD_FONT_SMALL;
    GWideString Text;
    int32 Align = 0;
};
G_RTTI_CLASS(GPLabel)

// Height is the number of rows (below 1: one row); items fill the columns
// one after the other. Width is not used.
class GPRadioGroup : public GPWidget
{
public:
    GPRadioGroup() { Height = 5; }
    // Raises Height to 1 and stores the value the group took into Value.
    GWidget* CreateWidget(GForm* parent) override;
    uint32 GetKindBits() const override { return 0x1C2002; }
    int32 GetTypeIndex() const override { return 9; }

    // Keys of the buttons; an empty one adds no button to its cell.
    GArray<GWideString> Items;
    // Between rows, and between a mark and its text.
    int32 Gap1 = 5;
    int32 Gap2 = 5;
    int32 Value = 0;
};
G_RTTI_CLASS(GPRadioGroup)

class GPGroupBox : public GPWidget
{
public:
    GWidget* CreateWidget(GForm* parent) override;
    uint32 GetKindBits() const override { return 0x13; }
    int32 GetTypeIndex() const override { return 12; }

    // The bordered panel of the widget sheet.
    bool Background = true;
};
G_RTTI_CLASS(GPGroupBox)

// Edit boxes and every list: the height follows the font (and the lines),
// so Height is not used.
class GPEditBox : public GPWidget
{
public:
    GPEditBox() { Width = 192; }
    GWidget* CreateWidget(GForm* parent) override;
    uint32 GetKindBits() const override { return 0x31; }
    int32 GetTypeIndex() const override { return 4; }

    GStandardFont Font = STD_FONT_SMALL;
    bool Background = true;
};
G_RTTI_CLASS(GPEditBox)

class GPListBox : public GPEditBox
{
public:
    GPListBox() { Width = 256; }
    GWidget* CreateWidget(GForm* parent) override;
    uint32 GetKindBits() const override { return 0x100F21; }
    int32 GetTypeIndex() const override { return 6; }

    int32 Lines = 3;
    bool Scrollbars = true;
    bool Selectable = true;
    int32 Align = 0;
    // Keys of the items, added in the skin's normal colour with data 0.
    GArray<GWideString> Items;
};
G_RTTI_CLASS(GPListBox)

// Always with background, scroll bar and selection; the inherited
// Background is not used.
class GPGameList : public GPEditBox
{
public:
    GPGameList() { Width = 468; }
    GWidget* CreateWidget(GForm* parent) override;
    uint32 GetKindBits() const override { return 0xF0521; }
    int32 GetTypeIndex() const override { return 7; }

    int32 Lines = 3;
    // Not used: game lists always select.
    bool Selectable = true;
    // Widths of the second and third columns and the gaps before them.
    int32 Width2 = 100;
    int32 Width3 = 100;
    int32 Gap1 = 2;
    int32 Gap2 = 2;
};
G_RTTI_CLASS(GPGameList)

// Always with background; the inherited Background is not used.
class GPMultiColumnList : public GPEditBox
{
public:
    GPMultiColumnList() { Width = 256; }
    GWidget* CreateWidget(GForm* parent) override;
    uint32 GetKindBits() const override { return 0x240F21; }
    int32 GetTypeIndex() const override { return 8; }

    int32 Lines = 3;
    bool Scrollbars = true;
    bool Selectable = true;
    int32 Align = 0;
    // Between columns.
    int32 Gap = 2;
    // The column widths.
    GArray<int32> Columns;
};
G_RTTI_CLASS(GPMultiColumnList)

class GPTextBox : public GPEditBox
{
public:
    GWidget* CreateWidget(GForm* parent) override;
    uint32 GetKindBits() const override { return 0x4B31; }
    int32 GetTypeIndex() const override { return 11; }

    int32 Lines = 3;
    bool Scrollbars = true;
    bool AlignVerticalCentre = false;
    int32 Align = 0;
};
G_RTTI_CLASS(GPTextBox)

// The root record of a ".form" file.
class GPForm : public GPWidget
{
public:
    GPForm()
    {
        PosX = 0;
        PosY = 0;
    }
    // Deletes every control prototype.
    ~GPForm() override;

    // False when the file does not exist (no message). Otherwise the file
    // fills this record and the answer is true; a damaged file stops the
    // program with the reader's message, which names the file and line.
    bool LoadFromFile(const char* fileName);
    // Builds the given form, already inserted into its parent: its frame
    // (a filled rectangle of Width x Height for STD_BACK_NONE, else the
    // skin background at its size), the translated header, then each
    // control in file order. Returns the form.
    GWidget* CreateWidget(GForm* form) override;
    uint32 GetKindBits() const override { return 0x800B; }
    int32 GetTypeIndex() const override { return 13; }

    // The skin's loaded sheet of a background; the medium menu for
    // STD_BACK_NONE, STD_BACK_MEDIUM_MENU and any unknown value.
    static uint32 GetStandardBackground(GStandardBackground background);

    // Kept with the record; building the form does not use it.
    GBaseString<char> DefinitionHeader;
    GStandardBackground Background = STD_BACK_MEDIUM_MENU;
    // Empty: no header.
    GWideString Header;
    // Null entries are skipped.
    GArray<GPFixWidget*> PControls;
};
G_RTTI_CLASS(GPForm)
