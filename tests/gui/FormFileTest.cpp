// Forms built from ".form" files on the started toolkit: the kitchen-sink
// file with one control of every prototype class, the background and
// header rules, the layouts the prototypes decide, translation of keys, and
// the messages of a missing file, a damaged file and a missing widget.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <typeinfo>

#include "core/dstruct/Localizer.h"
#include "engine/2d/Frames.h"
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/DropList.h"
#include "gui/EditBox.h"
#include "gui/FormPrototypes.h"
#include "gui/GameList.h"
#include "gui/GuiTestSupport.h"
#include "gui/Label.h"
#include "gui/ListBox.h"
#include "gui/MultiColumnList.h"
#include "gui/RadioButtonGroup.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "engine/include/Engine.h"

namespace
{
// Builds windows from form files and checks the widgets, frames and prototypes that come out.
// Files written by a test go to a scratch folder on the search paths, next to the repository's own
// forms, and the common string table is loaded before any form is read, so keys in a file turn
// into words. Tests of whole forms start a window first and then call Build; tests of the
// prototypes alone load or construct them without a window. Expected sizes are asked from the
// engine, so they follow the skin's fonts and glyphs instead of fixed numbers.
class FormFileTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Write puts its files into Dir, so Build and LoadFromFile can name a scratch file and a
        // repository form alike, without a folder.
        UseScratchSearchPaths(
            Dir, {TESS_SOURCE_DIR "/tests/gui/forms", TESS_BINARY_DIR "/data", TESS_SOURCE_DIR "/data"});
        // Language and table are set before any form is built, because the tests expect translated
        // words: the item KEY_GUI_Yes has to come out as "Yes".
        GLocalizer::Get().SetLanguage(0);
        GLocalizer::Get().LoadCommon("locales/common.loc");
    }

    void Write(const char* name, const std::string& text)
    {
        // Binary mode keeps each newline as the single byte in the string. The stream closes when
        // the function returns, so the file is complete before a test loads it, and an earlier
        // file of the same name is replaced.
        std::ofstream out(Dir / name, std::ios::binary);
        out << text;
    }

    // A form inserted into the window and built from the file.
    GForm* Build(const char* fileName)
    {
        // The form goes into the window before Create reads the file. Callers get a plain pointer
        // and do not delete it.
        GForm* form = new GForm();
        Window->InsertChild(form);
        form->Create(fileName, nullptr);
        return form;
    }

    // Measures glyph 0 of the sheet, which is how the tests learn the size a form takes from its
    // background.
    void GlyphSize(uint32 sheet, int& width, int& height)
    {
        GEngine::GetCurrent()->GetGlyphSize(sheet, 0, width, height);
    }
    // Line height is the measure for rows of lists and text boxes and for the labels above a
    // slider. The edit box follows FontHeight instead, so the two are not interchangeable.
    int LineHeight(GStandardFont font)
    {
        return GEngine::GetCurrent()->GetFontLineHeight(GWidgetResources::GetFont(font));
    }
    int FontHeight(GStandardFont font)
    {
        return GEngine::GetCurrent()->GetFontHeight(GWidgetResources::GetFont(font));
    }
};

using FormFileDeathTest = FormFileTest;

// Cuts each UTF-16 unit down to one char, so the result can only be compared for plain ASCII text;
// a larger unit would lose its high bits.
std::string Narrow(const GWideString& text)
{
    std::string out;
    for (uint32 i = 0; i < text.GetLength(); ++i)
        out += char(text.CStr()[i]);
    return out;
}

// The file's controls in file order; the form lists them front-most first.
struct GExpectedControl
{
    // The ResourceID given in the file, by which FindChild and GetControl look the widget up.
    int32 Identifier;
    // A reference is enough, since type_info objects cannot be copied and live until the program
    // ends.
    const std::type_info& Class;
    int X, Y, Width, Height; // -1: the skin decides, only checked non-empty
};
} // namespace

TEST_F(FormFileTest, KitchenSinkBuildsEveryControlWithItsRectangleInFileOrder)
{
    START_WINDOW_OR_SKIP(1280, 720);
    GForm* form = Build("kitchen_sink.form");

    int backWidth = 0, backHeight = 0;
    GlyphSize(GWidgetResources::GetBackground(STD_BACK_BUTTON_MENU), backWidth, backHeight);
    // Guards the comparisons below: if the background glyph had no size, a form of size 0 would
    // match it and prove nothing.
    ASSERT_GT(backWidth, 0);
    EXPECT_EQ(form->GetX(), 10);
    EXPECT_EQ(form->GetY(), 20);
    EXPECT_EQ(form->GetWidth(), backWidth);
    EXPECT_EQ(form->GetHeight(), backHeight);
    EXPECT_EQ(form->GetFileName(), GBaseString<char>("kitchen_sink.form"));
    // Creating the form also gives it the key focus, without a call from the test.
    EXPECT_EQ(Window->GetFocusForm(), form);

    // Rows times line height plus 12: with a line height of 15, four rows give 4 * 15 + 12 = 72.
    // The game list in the table takes one line height off this, which leaves the three rows it
    // shows.
    const int list = 4 * LineHeight(STD_FONT_SMALL) + 12; // Lines 4; Height 500 is not used
    const int text = 3 * LineHeight(STD_FONT_SMALL) + 12; // the briefing font falls back to the small one
    const GExpectedControl expected[] = {
        {1, typeid(GComplexButton), 20, 300, -1, -1},
        {2, typeid(GCheckBox), 16, 16, -1, -1},
        {3, typeid(GLabel), 40, 60, 200, 20},
        {4, typeid(GGroupBox), 300, 40, 120, 90},
        {5, typeid(GEditBox), 40, 100, 192, FontHeight(STD_FONT_LARGE_SHADOWED)},
        {6, typeid(GListBox), 40, 140, 256, list},
        {7, typeid(GTextBox), 320, 140, 192, text},
        {8, typeid(GLabel), 16, 16, 32, 32},
        {9, typeid(GDropList), 450, 300, -1, -1},
        // Labels above the track lift the slider by their line height.
        {10, typeid(GSliderH), 450, 360 - LineHeight(STD_FONT_SMALL), -1, -1},
        {11, typeid(GRadioButtonGroup), 450, 420, -1, -1},
        {12, typeid(GMultiColumnList), 700, 40, 256, 5 * LineHeight(STD_FONT_MEDIUM) + 12},
        {13, typeid(GGameList), 700, 300, 468, list - LineHeight(STD_FONT_SMALL)},
    };
    const int count = int(std::size(expected));
    // Starts one past the last entry and is lowered before each use, so the first child is
    // compared with control 13 and the last child with control 1.
    int index = count;
    for (GWidget* child = form->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    {
        // Has to stop the test, not just report: with index at 0, the next step down would read
        // before the start of the table.
        ASSERT_GT(index, 0) << "more children than controls";
        const GExpectedControl& c = expected[--index];
        SCOPED_TRACE(c.Identifier);
        EXPECT_EQ(child->GetIdentifier(), c.Identifier);
        // typeid of the dereferenced pointer gives the object's real class, so a class derived
        // from the expected one fails here, where a dynamic_cast would accept it.
        EXPECT_TRUE(typeid(*child) == c.Class) << typeid(*child).name();
        EXPECT_EQ(child->GetX(), c.X);
        EXPECT_EQ(child->GetY(), c.Y);
        if (c.Width >= 0)
        {
            EXPECT_EQ(child->GetWidth(), c.Width);
        }
        if (c.Height >= 0)
        {
            EXPECT_EQ(child->GetHeight(), c.Height);
        }
        EXPECT_NE(child->GetFrame(), 0u);
    }
    // With the assertion inside the loop this makes the count exact: a surplus child stops the
    // test there, a lacking one leaves index above 0.
    EXPECT_EQ(index, 0) << "the null entry is skipped, every other control is built";
}

TEST_F(FormFileTest, KitchenSinkControlsTakeTheFileValuesAndTranslatedKeys)
{
    START_WINDOW_OR_SKIP(1280, 720);
    GForm* form = Build("kitchen_sink.form");
    // Texts and fonts are read from the frames below, so pending changes are drawn into them
    // first.
    form->RedrawDirty();

    ASSERT_NE(form->GetHeaderFrame(), 0u);
    EXPECT_EQ(Narrow(static_cast<const GTextFrame*>(Frame(form->GetHeaderFrame()))->Text), "Loading...");

    // GetControl stops the process when the identifier is missing or the class is wrong, so its
    // result is used without a null check here and below.
    GComplexButton* button = form->GetControl<GComplexButton>(1);
    EXPECT_EQ(Narrow(button->GetText()), "OK");
    // A button made in code with size 1 serves as the reference, which keeps the skin's glyph
    // number out of the test.
    GComplexButton* medium = new GComplexButton();
    form->InsertChild(medium);
    medium->Create(1, u"");
    EXPECT_EQ(button->CurrentGlyph(), medium->CurrentGlyph()) << "Size 1 is the medium push button";

    // A key no table has shows itself.
    GCheckBox* check = form->GetControl<GCheckBox>(2);
    EXPECT_EQ(Narrow(check->GetText()), "KEY_FormTest_Missing");
    EXPECT_FALSE(check->IsChecked());

    GLabel* label = form->GetControl<GLabel>(3);
    EXPECT_EQ(Narrow(label->GetText()), "Cancel");
    EXPECT_EQ(label->GetAlign(), 1);
    EXPECT_EQ(static_cast<const GTextFrame*>(Frame(label->GetTextFrame()))->Font,
              GWidgetResources::GetFont(STD_FONT_MEDIUM));

    // This label shows the class defaults: its rectangle in the other kitchen-sink test, 16, 16,
    // 32, 32, is also what a label without members gets.
    GLabel* plain = form->GetControl<GLabel>(8);
    EXPECT_TRUE(plain->GetText().IsEmpty());
    EXPECT_EQ(plain->GetAlign(), 0);
    EXPECT_EQ(static_cast<const GTextFrame*>(Frame(plain->GetTextFrame()))->Font,
              GWidgetResources::GetFont(STD_FONT_SMALL));

    // Background false: no border, so the box is only the font high.
    GEditBox* edit = form->GetControl<GEditBox>(5);
    EXPECT_EQ(edit->GetHeight(), FontHeight(STD_FONT_LARGE_SHADOWED));

    GListBox* list = form->GetControl<GListBox>(6);
    EXPECT_EQ(list->GetVisibleLines(), 4);
    EXPECT_EQ(list->GetLineHeight(), LineHeight(STD_FONT_SMALL));
    // Scroll bar and selection are both on by default in the list prototype, so false here can
    // only have come from the file.
    EXPECT_FALSE(list->HasScrollbar());
    EXPECT_FALSE(list->IsSelectable());
    EXPECT_EQ(list->GetAlignment(), 1);
    // Stops the test before GetItem and GetItemText are called with indices the list might not
    // have.
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(Narrow(list->GetItemText(0)), "Yes");
    EXPECT_EQ(Narrow(list->GetItemText(1)), "KEY_FormTest_Item");
    EXPECT_EQ(list->GetItem(0)->Color, GetSkin().NormalColor);
    EXPECT_EQ(list->GetItem(0)->Data, 0u);

    GDropList* drop = form->GetControl<GDropList>(9);
    ASSERT_EQ(drop->GetItemCount(), 3);
    EXPECT_EQ(Narrow(drop->GetItem(0).Text), "Yes");
    EXPECT_EQ(Narrow(drop->GetItem(2).Text), "KEY_FormTest_Drop");
    EXPECT_EQ(drop->GetItem(1).Data, 0u);
    // The selection is an index counted from 0, so this is the second of the three items.
    EXPECT_EQ(drop->GetSelection(), 1);
    EXPECT_FALSE(drop->IsOpen());

    GSliderH* slider = form->GetControl<GSliderH>(10);
    EXPECT_EQ(slider->GetValue(), 7);
    EXPECT_EQ(slider->GetMaxValue(), 20);

    GRadioButtonGroup* radio = form->GetControl<GRadioButtonGroup>(11);
    EXPECT_EQ(radio->GetRowCount(), 2);
    EXPECT_EQ(radio->GetColumnCount(), 2);
    EXPECT_EQ(radio->GetButtonCount(), 3);
    EXPECT_EQ(radio->GetValue(), 2);
    // Buttons fill a column before starting the next. With two rows, value 2 lands in row 2 % 2 =
    // 0 and column 2 / 2 = 1, the cell checked here.
    EXPECT_TRUE(radio->GetButton(0, 1).Checked);
    // Gap1 between the rows, Gap2 between mark and text: as a group made in code.
    GRadioButtonGroup* same = new GRadioButtonGroup();
    // The reference group sits in the same form and gets gaps 3 and 7. Equal row pitch confirms
    // the first gap, and an equal caption position confirms the second.
    form->InsertChild(same);
    same->Create(3, 7);
    same->AddButton(u"Yes", 0, 0, true);
    EXPECT_EQ(radio->GetRowPitch(), same->GetRowPitch());
    EXPECT_EQ(Frame(radio->GetButton(0, 0).TextFrame)->X, Frame(same->GetButton(0, 0).TextFrame)->X);

    // Background off in the file: lists of these two classes have one all the same.
    GMultiColumnList* columns = form->GetControl<GMultiColumnList>(12);
    EXPECT_EQ(columns->GetVisibleLines(), 5);
    EXPECT_EQ(columns->GetFont(), GWidgetResources::GetFont(STD_FONT_MEDIUM));
    EXPECT_EQ(columns->GetColumnWidth(0), 100);
    EXPECT_EQ(columns->GetColumnWidth(1), 80);
    EXPECT_FALSE(columns->HasScrollbar());
    EXPECT_FALSE(columns->IsSelectable());
    EXPECT_EQ(columns->GetAlignment(), 1);
    // Goes from the list's frame handle to its frame, then to the first child frame. The cast
    // gives null if that child is absent or of another kind, which the next line catches.
    const auto* corner = dynamic_cast<const GSimpleFrame*>(Frame(Frame(columns->GetFrame())->FirstChild));
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->Sheet, GWidgetResources::GetWidgetSheet());
    EXPECT_EQ(corner->Glyph, GLYPH_BORDER_FIRST) << "bordered";

    // Selection and the scroll bar are always on for game lists.
    GGameList* games = form->GetControl<GGameList>(13);
    EXPECT_EQ(games->GetVisibleLines(), 3);
    EXPECT_TRUE(games->HasScrollbar());
    EXPECT_TRUE(games->IsSelectable());
    const GFrame* third = Frame(games->GetColumnFrame(2, 0));
    ASSERT_NE(third, nullptr);
    // Column index 2 is the third column; its left edge adds up to 225.
    EXPECT_EQ(third->X, 5 + 120 + 4 + 90 + 6);

    GTextBox* text = form->GetControl<GTextBox>(7);
    EXPECT_EQ(text->GetVisibleLines(), 3);
    EXPECT_TRUE(text->HasScrollbar());
    EXPECT_FALSE(text->IsSelectable());
}

// The expected numbers are written out instead of being taken from the classes, so a changed class
// constant fails here until the table is changed too. No window is needed, since the prototypes
// are only constructed and asked.
TEST_F(FormFileTest, KindBitsAndTypeIndicesAreTheClassConstants)
{
    GPComplexButton button;
    GPCheckBox check;
    GPDropList drop;
    GPSlider slider;
    GPRadioGroup radio;
    GPLabel label;
    GPGroupBox group;
    GPEditBox edit;
    GPListBox list;
    GPTextBox text;
    GPGameList games;
    GPMultiColumnList columns;
    GPForm form;
    const struct
    {
        // The base pointer lets one table hold every class listed, including the form, whose
        // prototype is itself a GPFixWidget.
        const GPFixWidget* Prototype;
        int32 TypeIndex;
        uint32 KindBits;
    } cases[] = {
        {&button, 1, 0xC},    {&check, 2, 0x8},     {&edit, 4, 0x31},        {&label, 5, 0x829},
        {&list, 6, 0x100F21}, {&games, 7, 0xF0521}, {&columns, 8, 0x240F21}, {&text, 11, 0x4B31},
        {&group, 12, 0x13},   {&form, 13, 0x800B},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.TypeIndex);
        EXPECT_EQ(c.Prototype->GetTypeIndex(), c.TypeIndex);
        EXPECT_EQ(c.Prototype->GetKindBits(), c.KindBits);
    }
}

TEST_F(FormFileTest, MembersMissingFromTheFileKeepEachClassDefaults)
{
    Write("defaults.form",
          "{\n\tstruct GPFixWidget*[] PControls = 5 {GPComplexButton {}, GPLabel {}, GPEditBox {},"
          " GPListBox {}, GPTextBox {}};\n}\n");
    // The prototype is loaded directly, without building widgets, so the test sees the values as
    // read, before any layout changes them.
    GPForm form;
    ASSERT_TRUE(form.LoadFromFile("defaults.form"));
    EXPECT_EQ(form.PosX, 0);
    EXPECT_EQ(form.PosY, 0);
    EXPECT_EQ(form.Width, 32);
    EXPECT_EQ(form.Height, 32);
    EXPECT_EQ(form.Background, STD_BACK_MEDIUM_MENU);
    // Stops the test before the loop and the fixed indices 3 and 4 below could reach past the
    // array.
    ASSERT_EQ(form.PControls.GetCount(), 5);
    const struct
    {
        // One row for each control in the order of the file: button, label, edit box, list box,
        // text box. An Id of -1 is what a control has when the file gives none.
        int32 X, Y, Id, Width, Height;
    } expected[] = {{16, 16, -1, 0, 0},
                    {16, 16, -1, 32, 32},
                    {16, 16, -1, 192, 32},
                    {16, 16, -1, 256, 32},
                    {16, 16, -1, 192, 32}};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const GPFixWidget* control = form.PControls[i];
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->PosX, expected[i].X);
        EXPECT_EQ(control->PosY, expected[i].Y);
        EXPECT_EQ(control->ResourceID, expected[i].Id);
        // Sizes are read through GPWidget. A control that is not one skips this block, and the
        // size columns of its row are then ignored.
        if (const GPWidget* sized = dynamic_cast<const GPWidget*>(control))
        {
            EXPECT_EQ(sized->Width, expected[i].Width);
            EXPECT_EQ(sized->Height, expected[i].Height);
        }
    }
    const auto* list = dynamic_cast<const GPListBox*>(form.PControls[3]);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Lines, 3);
    EXPECT_TRUE(list->Scrollbars);
    EXPECT_TRUE(list->Selectable);
    EXPECT_TRUE(list->Background);
    EXPECT_EQ(list->Font, STD_FONT_SMALL);
    const auto* text = dynamic_cast<const GPTextBox*>(form.PControls[4]);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->AlignVerticalCentre);
}

TEST_F(FormFileTest, AFileWithOnlyControlsIsAMediumMenuFormAtTheOrigin)
{
    START_WINDOW_OR_SKIP(1280, 720);
    Write("only_controls.form",
          "{\n\tstruct GPFixWidget*[] PControls = 1 {GPLabel {int ResourceID = 4;}};\n}\n");
    GForm* form = Build("only_controls.form");
    int width = 0, height = 0;
    GlyphSize(GWidgetResources::GetBackground(STD_BACK_MEDIUM_MENU), width, height);
    ASSERT_GT(width, 0);
    EXPECT_EQ(form->GetX(), 0);
    EXPECT_EQ(form->GetY(), 0);
    EXPECT_EQ(form->GetWidth(), width);
    EXPECT_EQ(form->GetHeight(), height);
    // A file without a header makes no header frame, and the handle stays 0.
    EXPECT_EQ(form->GetHeaderFrame(), 0u);
    // FindChild is used because a missing widget then only fails this check, whereas GetChild
    // would end the process.
    EXPECT_NE(form->FindChild(4), nullptr);
}

// Without a background there is no glyph to take a size from, so the file's Width and Height
// count. With a background, as in the test before this one, the glyph's size is used.
TEST_F(FormFileTest, NoBackgroundGivesAnInvisibleContainerOfTheFileSize)
{
    START_WINDOW_OR_SKIP(1280, 720);
    Write("none.form", "{\n\tint PosX = 5;\n\tint PosY = 7;\n\tint Width = 800;\n\tint Height = 600;\n"
                       "\tenum GStandardBackground Background = STD_BACK_NONE;\n}\n");
    GForm* form = Build("none.form");
    EXPECT_EQ(form->GetX(), 5);
    EXPECT_EQ(form->GetY(), 7);
    EXPECT_EQ(form->GetWidth(), 800);
    EXPECT_EQ(form->GetHeight(), 600);
    const GFrame* frame = Frame(form->GetFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Kind, GFrame::KindPlain) << "a frame that draws nothing";
}

TEST_F(FormFileTest, PrototypeFontsAreTheFourTextFontsAndTheSmallOneOtherwise)
{
    START_WINDOW_OR_SKIP(1280, 720);
    // The skin's handles follow the enumeration: each bigger font is taller.
    EXPECT_LT(LineHeight(STD_FONT_SMALL), LineHeight(STD_FONT_MEDIUM));
    // The label checks below call GetFont on both sides, so handles assigned to the wrong fonts
    // would still agree there. Comparing heights ties the handles to real fonts.
    EXPECT_LT(LineHeight(STD_FONT_MEDIUM_SHADOWED), LineHeight(STD_FONT_LARGE_SHADOWED));
    const struct
    {
        // The name as it is written into the file; Shown is the font the label must end up with.
        const char* Enumerator;
        GStandardFont Shown;
    } cases[] = {
        {"STD_FONT_SMALL", STD_FONT_SMALL},
        {"STD_FONT_MEDIUM", STD_FONT_MEDIUM},
        {"STD_FONT_MEDIUM_SHADOWED", STD_FONT_MEDIUM_SHADOWED},
        {"STD_FONT_LARGE_SHADOWED", STD_FONT_LARGE_SHADOWED},
        {"STD_FONT_DEBUG", STD_FONT_SMALL},
        {"STD_FONT_CREDITS_BIG", STD_FONT_SMALL},
    };
    // The array's count in the file is taken from the table, so a new row needs no other change.
    std::string file =
        "{\n\tenum GStandardBackground Background = STD_BACK_NONE;\n\tstruct GPFixWidget*[] PControls = " +
        std::to_string(std::size(cases)) + " {";
    // Each label gets its row number as ResourceID, by which the loop below finds it again. Row 1
    // becomes ", GPLabel {int ResourceID = 1; enum GStandardFont Font = STD_FONT_MEDIUM;}".
    for (size_t i = 0; i < std::size(cases); ++i)
        file += std::string(i ? ", " : "") + "GPLabel {int ResourceID = " + std::to_string(i) +
                "; enum GStandardFont Font = " + cases[i].Enumerator + ";}";
    file += "};\n}\n";
    Write("fonts.form", file);
    GForm* form = Build("fonts.form");
    form->RedrawDirty();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].Enumerator);
        GLabel* label = form->GetControl<GLabel>(int32(i));
        EXPECT_EQ(static_cast<const GTextFrame*>(Frame(label->GetTextFrame()))->Font,
                  GWidgetResources::GetFont(cases[i].Shown));
    }
}

TEST_F(FormFileTest, GetChildFindsTheWidgetsOfTheFile)
{
    START_WINDOW_OR_SKIP(1280, 720);
    GForm* form = Build("kitchen_sink.form");
    EXPECT_EQ(form->GetChild(4), form->FindChild(4));
    // Control 6 is a GListBox but is asked for by its base class, so GetControl accepts any class
    // the widget derives from, not just its exact one.
    EXPECT_EQ(form->GetControl<GGenericListBox>(6), form->FindChild(6));
}

TEST_F(FormFileDeathTest, AWidgetTheFileLacksIsNamedWithTheForm)
{
    START_WINDOW_OR_SKIP(1280, 720);
    GForm* form = Build("kitchen_sink.form");
    // The statement of EXPECT_DEATH runs in a child process, so the form in this process survives
    // and serves all three checks.
    EXPECT_DEATH(form->GetChild(55), "Form kitchen_sink.form has no widget 55");
    EXPECT_DEATH(form->GetControl<GListBox>(55), "Form kitchen_sink.form has no widget 55");
    // Identifier 1 exists but belongs to a GComplexButton, so the lookup succeeds and the class
    // check stops the process, with a message of its own.
    EXPECT_DEATH(form->GetControl<GListBox>(1),
                 "Form kitchen_sink.form: widget 1 is not of the expected class");
}

TEST_F(FormFileDeathTest, AMissingFileStopsWithItsName)
{
    GPForm prototype;
    // For the prototype a missing file is an ordinary false. Only GForm::Create below turns it
    // into a stop with a message.
    EXPECT_FALSE(prototype.LoadFromFile("no_such.form"));
    EXPECT_DEATH(
        {
            GForm form;
            form.Create("no_such.form", nullptr);
        },
        "Could not load form definition no_such.form: it is in none of the game's data folders \\(/.+\\)\\. "
        "The game's data is incomplete");
}

TEST_F(FormFileDeathTest, ADamagedFileNamesItsFileAndLine)
{
    const struct
    {
        const char* Text;
        // A regular expression, so parentheses and braces that belong to the message are escaped.
        const char* Message; // after "broken.form(line): error: "
    } cases[] = {
        {"{\n\tint PosX = 3\n}\n", "broken.form\\(3\\): error: ';' expected"},
        {"{\n\tint PosX = 3;\n\tenum GStandardBackground Background = STD_BACK_PURPLE;\n}\n",
         "broken.form\\(3\\): error: Enum value STD_BACK_PURPLE is not found"},
        // An abstract prototype cannot be made: the reader's own check.
        {"{\n\tstruct GPFixWidget*[] PControls = 1\n\t{\n\t\tGPFixWidget {}\n\t};\n}\n",
         "broken.form\\(4\\): error: Child 'GPFixWidget' has no AllocFunc"},
        {"\n\nint PosX = 3;\n", "broken.form\\(3\\): error: '\\{' expected"},
        {"{\n\tint PosX = 3;\n", "broken.form\\(3\\): error: '\\}' expected"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Text);
        // Each case replaces the same file, written here before the child process starts to read
        // it.
        Write("broken.form", c.Text);
        EXPECT_DEATH(
            {
                GPForm prototype;
                prototype.LoadFromFile("broken.form");
            },
            std::string("Damaged form definition ") + c.Message);
    }
}

TEST_F(FormFileTest, CreateFromFileMovesTheBuiltFormAndKeepsItsOwner)
{
    START_WINDOW_OR_SKIP(1280, 720);
    GForm* owner = new GForm();
    Window->InsertChild(owner);
    owner->CreateFilled(0, 0, 0, 1280, 720, nullptr, nullptr);
    GForm* form = new GForm();
    owner->InsertChild(form);
    // The position passed in replaces the file's own 10, 20. The owner is given as an argument as
    // well as being the parent in the tree.
    form->CreateFromFile(100, 50, "kitchen_sink.form", owner);
    EXPECT_EQ(form->GetX(), 100);
    EXPECT_EQ(form->GetY(), 50);
    EXPECT_EQ(form->GetOwner(), owner);
    EXPECT_EQ(form->FindChild(3)->GetX(), 40) << "controls stay where the file put them in the form";
    // Closing gives the key focus back to the owner.
    form->Close();
    // The form pointer is not used again once Close has been called; only the window and the owner
    // are.
    EXPECT_EQ(Window->GetFocusForm(), owner);
}

TEST_F(FormFileTest, RadioGroupsFillColumnsOfHeightRows)
{
    START_WINDOW_OR_SKIP(1280, 720);
    const struct
    {
        int32 Height;
        // HeightAfter is what the prototype's Height holds after CreateWidget, which writes the
        // corrected value back: 0 and -4 both become 1. Columns are six items divided by that
        // height, rounded up, so height 5 gives 2.
        int32 Rows, Columns, HeightAfter;
    } cases[] = {
        {0, 1, 6, 1},                // below 1: one row of six
        {-4, 1, 6, 1}, {3, 3, 2, 3}, // two columns of three
        {5, 5, 2, 5},                // the default height: five and one
        {6, 6, 1, 6},
    };
    GForm* form = new GForm();
    Window->InsertChild(form);
    form->CreateFilled(0, 0, 0, 1280, 720, nullptr, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Height);
        GPRadioGroup prototype;
        prototype.Height = c.Height;
        // Only the first key is expected to be translated; the number of items, six, is what the
        // table's columns are worked out from.
        for (const char16_t* key : {u"KEY_GUI_Yes", u"b", u"c", u"d", u"e", u"f"})
            prototype.Items.Add(GWideString(key));
        auto* group = dynamic_cast<GRadioButtonGroup*>(prototype.CreateWidget(form));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(prototype.Height, c.HeightAfter);
        EXPECT_EQ(group->GetRowCount(), c.Rows);
        EXPECT_EQ(group->GetColumnCount(), c.Columns);
        ASSERT_EQ(group->GetButtonCount(), 6);
        for (int32 i = 0; i < 6; ++i)
        {
            // Item i sits in row i % height and column i / height: with height 3, item 4 is in row
            // 1, column 1. The corrected height is used because the requested one may be 0, which
            // cannot divide.
            const GRadioButtonGroup::GRadioButton& button =
                group->GetButton(i % c.HeightAfter, i / c.HeightAfter);
            EXPECT_TRUE(button.Exists) << i;
            EXPECT_EQ(button.Value, i);
        }
        EXPECT_EQ(Narrow(static_cast<const GTextFrame*>(Frame(group->GetButton(0, 0).TextFrame))->Text),
                  "Yes");
    }
}

TEST_F(FormFileTest, RadioGroupValueIsOneItsButtonsHaveAndAnEmptyItemAddsNoButton)
{
    START_WINDOW_OR_SKIP(1280, 720);
    GForm* form = new GForm();
    Window->InsertChild(form);
    form->CreateFilled(0, 0, 0, 1280, 720, nullptr, nullptr);
    const struct
    {
        // Three buttons exist, with values 0, 1 and 2. So 3 and -1 match none of them and fall
        // back to 0, although there are four items.
        int32 Value, Shown;
    } values[] = {{2, 2}, {0, 0}, {3, 0}, {-1, 0}};
    for (const auto& v : values)
    {
        SCOPED_TRACE(v.Value);
        GPRadioGroup prototype;
        // One row puts each item in a column of its own, so the column number below equals the
        // item's index.
        prototype.Height = 1;
        prototype.Value = v.Value;
        for (const char16_t* key : {u"a", u"", u"c", u"d"})
            prototype.Items.Add(GWideString(key));
        auto* group = dynamic_cast<GRadioButtonGroup*>(prototype.CreateWidget(form));
        ASSERT_NE(group, nullptr);
        // The empty item keeps its cell, without a button or a caption; the
        // buttons after it count on from the last value given.
        EXPECT_EQ(group->GetColumnCount(), 4);
        EXPECT_EQ(group->GetButtonCount(), 3);
        EXPECT_FALSE(group->GetButton(0, 1).Exists);
        EXPECT_EQ(group->GetButton(0, 1).TextFrame, 0u);
        // Item 2 has value 1, not 2: the empty item before it took a cell but used up no value.
        EXPECT_EQ(group->GetButton(0, 2).Value, 1);
        EXPECT_EQ(group->GetButton(0, 3).Value, 2);
        EXPECT_EQ(group->GetValue(), v.Shown);
        // The fallback is written back into the prototype too, so it agrees with the group it
        // made.
        EXPECT_EQ(prototype.Value, v.Shown);
    }
}
