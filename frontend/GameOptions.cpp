/*
 * Moves values between the current profile and the controls of an options page, in both
 * directions, and runs the capture of a new key binding. Draw reads the profile into the controls
 * through two tables, and OnCommand uses the same tables to write a changed control back and save.
 * A capture is a small state machine on CaptureRow: BeginKeyCapture sets it, OnKeyDown hands the
 * next key to CaptureKey, and EndKeyCapture puts it back to -1. OnKeyDown and OnKeyUp keep the
 * modifier bytes current whether or not a capture runs, since CaptureKey builds the combination
 * from them.
 */
#include "frontend/GameOptions.h"

#include "core/dstruct/Localizer.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "gui/Button.h"
#include "gui/GenericListBox.h"
#include "frontend/Settings.h"
#include "frontend/WarningForm.h"
#include "game/GameServices.h"
#include "gui/CheckBox.h"
#include "gui/DropList.h"
#include "gui/MultiColumnList.h"
#include "gui/SkinInfo.h"
#include "gui/Slider.h"
#include "platform/Events.h"

namespace
{
constexpr const char* kConflictKey = "KEY_Msg_KeyConflict";
// What the refusal adds: who holds the key, and how the notice goes away.
constexpr const char* kConflictHolderKey = "KEY_Msg_KeyConflictHolder";
constexpr const char* kConflictSameKey = "KEY_Msg_KeyConflictSame";
constexpr const char* kConflictReservedKey = "KEY_Msg_KeyConflictReserved";
constexpr const char* kDismissKey = "KEY_Msg_AnyKeyToGoOn";

// Scan codes of the left and right modifier keys (0x100: extended).
constexpr int kLeftShift = 42;
constexpr int kRightShift = 54;
constexpr int kLeftCtrl = 29;
// 285 is 0x100 + 29, the left Ctrl code with the extended bit; right Alt is 0x100 + 56 = 312 in
// the same way. Right Shift has a code of its own without that bit.
constexpr int kRightCtrl = 285;
constexpr int kLeftAlt = 56;
constexpr int kRightAlt = 312;

// Ties a slider to a float member of the profile and to the scale between them. Draw and OnCommand
// both walk the table, so one row here covers reading and writing.
struct GSpeedSlider
{
    int32 Id;
    float GProfile::*Field;
    const GGameOptions::GSpeedScale* Scale;
};
constexpr GSpeedSlider kSpeedSliders[] = {
    {GGameOptions::SliderMouseScroll, &GProfile::MouseScrollSpeed, &GGameOptions::kMouseScroll},
    {GGameOptions::SliderKeyboardScroll, &GProfile::KeyboardScrollSpeed, &GGameOptions::kKeyboardScroll},
    {GGameOptions::SliderDragScroll, &GProfile::DragScrollSpeed, &GGameOptions::kDragScroll},
};

// Ties a check box to a bool member of the profile, used in both directions like the slider table.
struct GOptionBox
{
    int32 Id;
    bool GProfile::*Field;
};
constexpr GOptionBox kOptionBoxes[] = {
    {GGameOptions::CheckToolTips, &GProfile::ToolTips},
    {GGameOptions::CheckInvertMouseX, &GProfile::InvertMouseX},
    {GGameOptions::CheckInvertMouseY, &GProfile::InvertMouseY},
    {GGameOptions::CheckInvertCamDrag, &GProfile::InvertCamDrag},
    {GGameOptions::CheckUnitOcclusion, &GProfile::UnitOcclusion},
    {GGameOptions::CheckUnitAcknowledgement, &GProfile::UnitAcknowledgement},
    {GGameOptions::CheckHints, &GProfile::Hints},
    {GGameOptions::CheckSubtitles, &GProfile::Subtitles},
};

// The two columns of a hot-key row: the action and its key text. The capture code rewrites column
// 1.
GArray<GWideString> Cells(const GWideString& first, const GWideString& second)
{
    GArray<GWideString> cells;
    cells.Add(first);
    cells.Add(second);
    return cells;
}
} // namespace

// The controls exist only once the form file is loaded, so setting the focus and filling the page
// come after it.
GGameOptions::GGameOptions(GWidget* parent, GForm* owner)
{
    parent->InsertChild(this);
    CreateFromFile(11, 87, kFormFile, owner);
    GetHotkeyList()->SetFocus();
    Draw();
}

// The page owns the notice; deleting a null Warning does nothing.
GGameOptions::~GGameOptions()
{
    delete Warning;
    Warning = nullptr;
}

GMultiColumnList* GGameOptions::GetHotkeyList() { return GetControl<GMultiColumnList>(ListHotkeys); }

int32 GGameOptions::SliderValue(const GSpeedScale& scale, float field, int32 maximum)
{
    return int32((field - scale.Centre) * scale.PerField + float(maximum / 2));
}

// The inverse of SliderValue: with kDragScroll, position 15 of 20 gives (15 - 10) * 0.1 + 1.0 =
// 1.5. Both use the same integer half of the maximum, so an odd maximum such as 21 has its centre
// at 10 in both directions.
float GGameOptions::FieldValue(const GSpeedScale& scale, int32 value, int32 maximum)
{
    return float(value - maximum / 2) * scale.Step + scale.Centre;
}

void GGameOptions::Draw()
{
    const GProfile& options = GetCurrentOptions();
    for (const GSpeedSlider& speed : kSpeedSliders)
    {
        auto* slider = GetControl<GSliderH>(speed.Id);
        slider->SetValue(SliderValue(*speed.Scale, options.*speed.Field, slider->GetMaxValue()));
    }
    for (const GOptionBox& box : kOptionBoxes)
        GetControl<GCheckBox>(box.Id)->SetChecked(options.*box.Field);
    // The enum value doubles as the index in the drop list; OnCommand casts it back the same way,
    // so the order of the list's items must match GAutoSave.
    GetControl<GDropList>(DropAutoSave)->SetSelection(int32(options.AutoSave));
    FillHotkeys();
    GForm::Draw();
}

// Rebuilds the list from nothing, so row numbers held from before, CaptureRow among them, mean
// nothing afterwards. A name such as "A\nB" gives a blank row, the heading A, another blank row
// and then the action B with its key. Several actions follow one heading when only the first of
// them carries it in its name.
void GGameOptions::FillHotkeys()
{
    GMultiColumnList* list = GetHotkeyList();
    list->Clear();
    const uint32 normal = GetSkin().NormalColor;
    const GProfile& options = GetCurrentOptions();
    for (int i = 0; i < kHotkeyCount; ++i)
    {
        const GWideString name = GSettings::GetHotkeyName(i);
        // Every part before the last line feed is a heading of its own.
        int start = 0;
        for (int at = 0; at < int(name.GetLength()); ++at)
        {
            if (name[at] != u'\n')
                continue;
            const GWideString heading(name.CStr() + start, unsigned(at - start));
            // Blank and heading rows carry the data 0, which is also the index of the first hot
            // key. Their false flag is what tells them apart, and BeginKeyCapture refuses such
            // rows.
            list->AddRow(Cells(GWideString(), GWideString()), 0, "", normal, false);
            list->AddRow(Cells(heading, GWideString()), 0, "", kHeadingColor, false);
            list->AddRow(Cells(GWideString(), GWideString()), 0, "", normal, false);
            start = at + 1;
        }
        const GWideString action(name.CStr() + start, unsigned(int(name.GetLength()) - start));
        // A name that ends in a line feed, or is empty, has no action of its own and gets no
        // binding row.
        if (action.IsEmpty())
            continue;
        const bool fixed = options.Hotkeys[i].IsFixed();
        // The row's data is the hot key's index, which CaptureKey and EndKeyCapture read back
        // because headings shift the row numbers. A fixed key gets a false flag and so cannot
        // start a capture.
        list->AddRow(Cells(action, GSettings::GetHotkeyText(i)), uint64(i), "", fixed ? kFixedColor : normal, !fixed);
    }
}

// CaptureRow stays at -1 unless a row with a true flag is selected, so headings and fixed keys
// never enter the capture state.
void GGameOptions::BeginKeyCapture()
{
    GMultiColumnList* list = GetHotkeyList();
    CaptureRow = list->GetSelection();
    if (CaptureRow == -1)
        return;
    if (!list->GetRowFlag(CaptureRow))
    {
        CaptureRow = -1;
        return;
    }
    // The old text must be kept before the cell is overwritten, as EndKeyCapture(false) puts it
    // back from here.
    SavedText = list->GetCellText(CaptureRow, 1);
    list->SetCell(CaptureRow, 1, u"_");
}

// Does nothing when no capture runs, so callers may use it freely as a cancel. On accept the cell
// is read anew from the profile, which must therefore already hold the new binding; otherwise the
// saved text returns.
void GGameOptions::EndKeyCapture(bool accept)
{
    if (CaptureRow < 0)
        return;
    GMultiColumnList* list = GetHotkeyList();
    if (accept)
        list->SetCell(CaptureRow, 1, GSettings::GetHotkeyText(int(list->GetItemData(CaptureRow))).CStr());
    else
        list->SetCell(CaptureRow, 1, SavedText.CStr());
    CaptureRow = -1;
}

// Each side of a modifier has its own bit, so letting go of one leaves the other counted. With
// both Shift keys down the byte is 3; releasing the left one leaves 2, which is still non-zero and
// still means Shift.
bool GGameOptions::TrackModifier(int scanCode, bool down)
{
    uint8* byte = nullptr;
    uint8 bit = 0;
    switch (scanCode)
    {
    case kLeftShift: byte = &Shift, bit = 1; break;
    case kRightShift: byte = &Shift, bit = 2; break;
    case kLeftCtrl: byte = &Ctrl, bit = 1; break;
    case kRightCtrl: byte = &Ctrl, bit = 2; break;
    case kLeftAlt: byte = &Alt, bit = 1; break;
    case kRightAlt: byte = &Alt, bit = 2; break;
    default: return false;
    }
    *byte = down ? uint8(*byte | bit) : uint8(*byte & ~bit);
    return true;
}

// Needs a running capture, since CaptureRow picks the row and its data picks the hot key. Both
// outcomes end the capture; only an accepted key is saved to the profile.
void GGameOptions::CaptureKey(int scanCode)
{
    GMultiColumnList* list = GetHotkeyList();
    const int slot = int(list->GetItemData(CaptureRow));
    GProfile& options = GetCurrentOptions();
    const uint8 ignore = slot >= 0 && slot < kHotkeyCount ? options.Hotkeys[slot].Ignore : 0;
    uint8 combo = uint8((Shift != 0 ? HOTKEY_SHIFT : 0) | (Ctrl != 0 ? HOTKEY_CTRL : 0) | (Alt != 0 ? HOTKEY_ALT : 0));
    // Modifiers this hot key ignores are taken out before the change is tried. With Shift and Ctrl
    // held and HOTKEY_SHIFT in the ignore mask, only HOTKEY_CTRL remains.
    combo = uint8(combo & ~ignore);
    if (options.ChangeHotkey(slot, uint32(scanCode), combo, ignore))
    {
        EndKeyCapture(true);
        GetSettings().SaveCurrentProfile();
        return;
    }
    int rowX = 0, rowY = 0;
    // The row's position is asked for while CaptureRow is still set; EndKeyCapture below resets it
    // to -1.
    list->GetRowPosition(CaptureRow, rowX, rowY);
    // At most one notice exists at a time, so an earlier one that is still open goes first.
    delete Warning;
    Warning = new GWarningForm(ConflictText(slot, uint32(scanCode), combo, ignore).CStr(), this,
                               list->GetX() + rowX, list->GetY() + rowY, true, true);
    EndKeyCapture(false);
}

// Picks one of three explanations from the first hot key that clashes. If that is the row being
// bound, the text says so; if it is another with an action name, that action is named; if none
// clashes or the name is empty, the text says the key is reserved.
GWideString GGameOptions::ConflictText(int slot, uint32 scan, uint8 combo, uint8 ignore)
{
    const GLocalizer& localizer = GLocalizer::Get();
    const GProfile& options = GetCurrentOptions();
    int holder = -1;
    for (int k = 0; k < kHotkeyCount && holder < 0; ++k)
        if (options.Hotkeys[k].ConflictsWith(scan, combo, ignore))
            holder = k;
    // The action as its row names it: the last line of its name.
    GWideString action;
    if (holder >= 0)
    {
        const GWideString name = GSettings::GetHotkeyName(holder);
        int start = 0;
        for (int at = 0; at < int(name.GetLength()); ++at)
            if (name[at] == u'\n')
                start = at + 1;
        // Without a line feed start is still 0 and the whole name is taken.
        action = name.Mid(start, -1);
    }
    GWideString text = localizer.Lookup(kConflictKey);
    if (holder == slot)
        text += GWideString(u" ") + localizer.Lookup(kConflictSameKey);
    else if (!action.IsEmpty())
        text += GWideString(u" ") + GLocalizer::Fill(localizer.Lookup(kConflictHolderKey), action);
    else
        text += GWideString(u" ") + localizer.Lookup(kConflictReservedKey);
    return text + GWideString(u" ") + localizer.Lookup(kDismissKey);
}

// The order of the tests matters. Modifiers only update their bytes and never end a capture, so a
// combination can be built up. The capture test comes before Enter and Escape, so during a capture
// these two become bindings and do not start a capture or close the page.
bool GGameOptions::OnKeyDown(uint32 virtualKey, int scanCode)
{
    if (TrackModifier(scanCode, true))
        return false;
    if (CaptureRow >= 0)
    {
        CaptureKey(scanCode);
        return true;
    }
    if (virtualKey == Platform::VkReturn)
    {
        BeginKeyCapture();
        return true;
    }
    if (virtualKey == Platform::VkEscape)
    {
        SendCommand(Cmd::CloseOptions, 0);
        return true;
    }
    return false;
}

// Returns false even for a modifier, so the release is not claimed as handled here.
bool GGameOptions::OnKeyUp(uint32, int scanCode)
{
    TrackModifier(scanCode, false);
    return false;
}

bool GGameOptions::OnCommand(GWidget* sender, uint32 code, uint32 parameter)
{
    if (Warning != nullptr && sender == Warning && code == GWarningForm::kDismissed)
    {
        // The notice has returned from its report when the window deletes
        // it; nothing above this page acts on the code. The keys come back
        // to the list at once, so the next capture needs no other step.
        delete Warning;
        Warning = nullptr;
        GetHotkeyList()->SetFocus();
        return true;
    }
    // From here on only direct children count, and their ids are checked against the page's range
    // before any lookup.
    if (sender == nullptr || sender->GetParent() != this)
        return false;
    const int32 id = sender->GetIdentifier();
    if (id < 0 || id >= ControlLimit)
        return false;
    GProfile& options = GetCurrentOptions();
    for (const GSpeedSlider& speed : kSpeedSliders)
    {
        if (speed.Id != id)
            continue;
        // Only the settled value counts: a drag that is not released
        // changes nothing.
        if (code != SliderCode::Settled)
            return true;
        // The parameter is the slider's position, turned into the field's unit with the same
        // maximum Draw uses.
        options.*speed.Field = FieldValue(*speed.Scale, int32(parameter), GetControl<GSliderH>(id)->GetMaxValue());
        GetSettings().SaveCurrentProfile();
        return true;
    }
    for (const GOptionBox& box : kOptionBoxes)
    {
        if (box.Id != id)
            continue;
        const bool on = GetControl<GCheckBox>(id)->IsChecked();
        options.*box.Field = on;
        // These two options also have to reach the running engine or game, because storing them in
        // the profile alone would not change the current session. Either one is skipped when there
        // is no engine or no game logic.
        if (id == CheckUnitOcclusion)
        {
            if (GIEngine* engine = GEngine::GetCurrent())
                engine->SetOption(kOptionUnitOcclusion, on ? 1 : 0);
        }
        else if (id == CheckUnitAcknowledgement)
        {
            GGameLogicState state;
            if (GetGameServices().GetGameLogic(state))
                GetGameServices().SetUnitAcknowledgement(on);
        }
        GetSettings().SaveCurrentProfile();
        return true;
    }
    switch (id)
    {
    case DropAutoSave:
    {
        const int32 selection = GetControl<GDropList>(id)->GetSelection();
        // A selection outside the enum's range, such as -1 for none, leaves the stored choice as
        // it was.
        if (selection >= AUTOSAVE_DISABLED && selection <= AUTOSAVE_1_MIN)
            options.AutoSave = GAutoSave(selection);
        GetSettings().SaveCurrentProfile();
        return true;
    }
    case ButtonDefaults:
        if (code == ButtonCode::Click)
        {
            // The capture is cancelled first, while its row still exists; Draw then clears and
            // refills the list.
            EndKeyCapture(false);
            options.ResetGameOptions();
            Draw();
            GetSettings().SaveCurrentProfile();
        }
        return true;
    case ListHotkeys:
        // Choosing another row drops a waiting capture and restores the old text, so a later key
        // cannot go to a row the player has left.
        if (code == ListCode::Selected)
            EndKeyCapture(false);
        else if (code == ListCode::DoubleClick)
            BeginKeyCapture();
        return true;
    default:
        return false;
    }
}
