// The game rules of the settings form: the preset list (the four game
// types and the profile's own presets), the mutator list with its two
// parameter sliders, and how the choice goes into the settings block.

#include <algorithm>

#include "core/dstruct/Localizer.h"
#include "frontend/MultiGameSettings.h"
#include "frontend/Profile.h"
#include "game/world/base/GameVariables.h"
#include "gui/Label.h"
#include "gui/MultiColumnList.h"
#include "gui/SkinInfo.h"
#include "gui/Slider.h"

namespace
{
// The row key that marks a game type. Rows of the profile's presets have an empty key, and
// IsProfilePresetRow and DeletePreset rely on that difference.
constexpr const char* kPresetTypeKey = "DEF";

GWideString PresetText(const GBaseString<char>& key) { return GLocalizer::Get().LookupString(key); }

// The index is not checked here; callers keep it from 0 to kMutators - 1.
const GMutatorDefault& PresetRule(int32 mutator) { return GetGameVariables().MutatorDefaults[mutator]; }

// The preset list has a single column, so a row is one cell.
GArray<GWideString> PresetCells(const GWideString& text)
{
    GArray<GWideString> cells;
    cells.Add(text);
    return cells;
}

// Searches the type's list of mutators. The type is used as an index unchecked, so callers test it
// first.
bool GameTypeHas(int32 type, int32 mutator)
{
    for (GMutatorType listed : GetGameVariables().GameTypeDefaults[type].Mutators)
        if (int32(listed) == mutator)
            return true;
    return false;
}
} // namespace

// A row belongs to the profile when its key is empty and its data is a valid index into
// MultiPresets. Row -1, for no selection, gives false, so callers can pass a selection straight in
// and index the presets after a true result.
bool GMultiGameSettings::IsProfilePresetRow(int32 row)
{
    GMultiColumnList* list = PresetList();
    if (row < 0 || row >= list->GetItemCount() || !list->GetRowKey(row).IsEmpty())
        return false;
    const uint64 data = list->GetItemData(row);
    return data < uint64(GetCurrentOptions().MultiPresets.GetCount());
}

// Items are added in mutator order, so an item's index is its mutator number; the rest of the code
// relies on this. Mutator 0 is passed as locked whatever the caller asks for.
void GMultiGameSettings::FillMutatorList(const GMultiplayerSettingsBlock& block, bool locked)
{
    for (int32 k = 0; k < kMutators; ++k)
        Mutators.AddItem(PresetRule(k), block.GetMutator(uint32(k)).Enabled != 0, locked || k == 0);
}

// Lays out the rows as the game types below kFreeRules, then the profile's presets, then the free
// rules at the end. With two presets in the profile these take rows kFreeRules and kFreeRules + 1,
// and the free rules take kFreeRules + 2. A row's data is a type number or a preset index, so the
// same number can occur in both kinds and the row key has to decide.
void GMultiGameSettings::FillPresetList()
{
    GMultiColumnList* list = PresetList();
    const GGameVariables& variables = GetGameVariables();
    const GProfile& profile = GetCurrentOptions();
    const uint32 normal = GetSkin().NormalColor;
    for (int32 type = 0; type < kFreeRules; ++type)
        list->AddRow(PresetCells(PresetText(variables.GameTypeDefaults[type].NameKey)), uint64(type), kPresetTypeKey,
                     kPresetTypeColour, true);
    for (int32 i = 0; i < profile.MultiPresets.GetCount(); ++i)
        list->AddRow(PresetCells(profile.MultiPresets[i].Name), uint64(i), "", normal, true);
    list->AddRow(PresetCells(PresetText(variables.GameTypeDefaults[kFreeRules].NameKey)), uint64(kFreeRules),
                 kPresetTypeKey, kPresetTypeColour, true);

    GProfile& options = GetCurrentOptions();
    // LastUsedPreset is a type number when it is zero or more, and a negated row for a profile
    // preset: -5 means row 5. Profile rows start at kFreeRules, so they never collide with type 0.
    int32 row = options.LastUsedPreset < 0 ? -options.LastUsedPreset : options.LastUsedPreset;
    // A game type's identity is its data, not its row: the free rules sit
    // after the profile's presets.
    if (options.LastUsedPreset == kFreeRules)
        row = list->GetItemCount() - 1;
    // The remembered row can be past the end if the profile now holds fewer presets; the first
    // game type is taken then.
    if (row >= list->GetItemCount())
    {
        options.LastUsedPreset = 0;
        row = 0;
    }
    // Only the switches are cleared here. The saved entries then turn on their mutators, and an
    // entry whose type is out of range is skipped because the type indexes Free.
    for (int32 k = 0; k < kMutators; ++k)
        Free[k].Enabled = 0;
    for (const GMutatorPreset& entry : options.FreeParams)
        if (entry.Type >= 0 && entry.Type < kMutators)
            Free[entry.Type] = {1, entry.Param1, entry.Param2};
    list->SetSelectionSilent(row);
    // Free is complete before this notice goes out, as ApplyPreset takes parameters from it for
    // the free rules and the game types alike.
    list->NotifyParents(ListCode::Selected, uint32(row));
}

// Rebuilds Current, the check marks and the parameter display from the selected row, then stores
// the choice and sends it. Everything is switched off first, so a mutator left over from the
// previous preset cannot stay on. With no valid row all mutators remain off, and the former
// identity and name are kept.
void GMultiGameSettings::ApplyPreset()
{
    GMultiColumnList* list = PresetList();
    for (int32 k = 0; k < Mutators.GetItemCount(); ++k)
    {
        Mutators.SetItemCheck(k, false);
        Mutators.SetItemInfo(k, u"");
    }
    ResetMutatorParams();
    // The parameters stay in place; only the switch goes.
    for (GMutatorEntry& entry : Current)
        entry.Enabled = 0;
    const int32 row = list->GetSelection();
    const int32 selectedMutator = Mutators.GetSelection();
    // Turns on one mutator in Current and in the list together. The sliders belong to the selected
    // mutator alone, so they are filled only when that one is switched on.
    auto switchOn = [&](int32 k, int32 p1, int32 p2) {
        Current[k] = {1, p1, p2};
        Mutators.SetItemCheck(k, true);
        if (k == selectedMutator)
            ShowMutatorParams(k, p1, p2, true);
    };
    if (row >= 0 && row < list->GetItemCount())
    {
        if (IsProfilePresetRow(row))
        {
            const GMultiGamePreset& preset = GetCurrentOptions().MultiPresets[int32(list->GetItemData(row))];
            // Stored as a negated row, the form FillPresetList reads back.
            PresetIdentity = -row;
            PresetName = preset.Name;
            // Entries come from the profile, so the type is checked before it indexes Current.
            for (const GMutatorPreset& option : preset.Options)
                if (option.Type >= 0 && option.Type < kMutators)
                    switchOn(option.Type, option.Param1, option.Param2);
        }
        else
        {
            PresetIdentity = int32(list->GetItemData(row));
            PresetName = GWideString();
            // The free rules bring their own switches. A game type brings only the set of
            // mutators, while their parameters still come from Free.
            for (int32 k = 0; k < kMutators; ++k)
            {
                if (PresetIdentity == kFreeRules)
                {
                    // Copied for mutators that are off as well, so their info text and the values
                    // sent match the free rules.
                    Current[k].Param1 = Free[k].Param1;
                    Current[k].Param2 = Free[k].Param2;
                    if (Free[k].Enabled != 0)
                        switchOn(k, Free[k].Param1, Free[k].Param2);
                }
                else if (PresetIdentity >= 0 && PresetIdentity < kFreeRules && GameTypeHas(PresetIdentity, k))
                    switchOn(k, Free[k].Param1, Free[k].Param2);
            }
        }
    }
    // The info texts were blanked at the start; this writes them again for every mutator, switched
    // on or not.
    for (int32 k = 0; k < kMutators; ++k)
        SetMutatorInfo(k, Current[k].Param1, Current[k].Param2);
    GetCurrentOptions().LastUsedPreset = PresetIdentity;
    SendRules();
}

// Starts from a copy of the game's current block and replaces only the mutators and the preset's
// identity and name, so the other settings in it survive.
void GMultiGameSettings::SendRules()
{
    GMultiplayerSettingsBlock block = Game.GetSettingsBlock();
    for (int32 k = 0; k < kMutators; ++k)
        block.SetMutator(uint32(k), {Current[k].Enabled, Current[k].Param1, Current[k].Param2});
    block.SetPreset(PresetIdentity);
    block.SetPresetName(PresetName);
    Game.SetGameSettings(block);
}

// The data alone is not enough: a profile preset whose index happens to equal kFreeRules has the
// same data, but its row key is empty.
void GMultiGameSettings::SelectFreeRulesRow()
{
    GMultiColumnList* list = PresetList();
    for (int32 row = 0; row < list->GetItemCount(); ++row)
        if (list->GetItemData(row) == uint64(kFreeRules) && !list->GetRowKey(row).IsEmpty())
        {
            list->SetSelectionSilent(row);
            list->NotifyParents(ListCode::Selected, uint32(row));
            return;
        }
}

// A manual change turns whatever was in force into the free rules. If a game type has mutators 2
// and 4 on and the player ticks 5, Free takes over all of Current, and the profile's FreeParams is
// rebuilt with entries for 2, 4 and 5. Mutators that are off get no entry in the profile.
void GMultiGameSettings::OnMutatorToggled(int32 mutator)
{
    if (mutator < 0 || mutator >= kMutators)
        return;
    Current[mutator].Enabled = Mutators.GetItemCheck(mutator) ? 1 : 0;
    GProfile& profile = GetCurrentOptions();
    profile.FreeParams.Clear();
    for (int32 k = 0; k < kMutators; ++k)
    {
        Free[k] = Current[k];
        if (Current[k].Enabled != 0)
        {
            GMutatorPreset entry;
            entry.Type = k;
            entry.Param1 = Current[k].Param1;
            entry.Param2 = Current[k].Param2;
            profile.FreeParams.Add(entry);
        }
    }
    // Comes last because ApplyPreset reads Free when this row is selected.
    SelectFreeRulesRow();
}

// Answers from the preset's definition, not from Current, with the same three cases as
// ApplyPreset: a profile preset, the free rules, a game type. The mutator must be in range, as it
// indexes Free.
bool GMultiGameSettings::PresetSwitchesOn(int32 row, int32 mutator)
{
    GMultiColumnList* list = PresetList();
    if (row < 0 || row >= list->GetItemCount())
        return false;
    if (IsProfilePresetRow(row))
    {
        for (const GMutatorPreset& option : GetCurrentOptions().MultiPresets[int32(list->GetItemData(row))].Options)
            if (option.Type == mutator)
                return true;
        return false;
    }
    const uint64 type = list->GetItemData(row);
    if (type == uint64(kFreeRules))
        return Free[mutator].Enabled != 0;
    // The range test comes first, since GameTypeHas uses the type as an index.
    return type < uint64(kFreeRules) && GameTypeHas(int32(type), mutator);
}

// Resetting first means a mutator that is off, or no selection at all, leaves the sliders empty
// and the labels at "Not adjustable". A host judges by the selected preset row; anyone else goes
// by Current.
void GMultiGameSettings::OnMutatorSelected()
{
    ResetMutatorParams();
    const int32 mutator = Mutators.GetSelection();
    if (mutator < 0 || mutator >= kMutators)
        return;
    const bool shown = Game.IsHost() ? PresetSwitchesOn(PresetList()->GetSelection(), mutator)
                                     : Current[mutator].Enabled != 0;
    if (shown)
        ShowMutatorParams(mutator, Current[mutator].Param1, Current[mutator].Param2, true);
}

// Handles both the moving and the settled slider. Each movement updates Current, Free, the
// profile's free entry and the labels; only a settled value is sent to the game. A mutator that is
// off ignores the slider.
void GMultiGameSettings::OnParameter(int32 slider, int32 value, bool settled)
{
    const int32 mutator = Mutators.GetSelection();
    if (mutator < 0 || mutator >= kMutators || Current[mutator].Enabled == 0)
        return;
    const GMutatorDefault& rule = PresetRule(mutator);
    const bool first = slider == IdParam1;
    // The slider's range was set from the rule's; a value past it is the
    // rule's end.
    const int32 low = first ? rule.MinParam1 : rule.MinParam2;
    const int32 high = first ? rule.MaxParam1 : rule.MaxParam2;
    // The slider counts from the rule's minimum. With a range of 10 to 50, position 15 gives 25,
    // and position 60 gives 70, which is cut to 50. std::clamp needs its upper bound to be no
    // lower than the lower one, so a rule with its maximum below its minimum yields the minimum.
    const int32 param = std::clamp(low + value, low, std::max(low, high));
    (first ? Current[mutator].Param1 : Current[mutator].Param2) = param;
    (first ? Free[mutator].Param1 : Free[mutator].Param2) = param;
    // Only an existing entry is changed; none is added for a mutator the free rules lack.
    for (GMutatorPreset& entry : GetCurrentOptions().FreeParams)
        if (entry.Type == mutator)
            (first ? entry.Param1 : entry.Param2) = param;
    // The sliders are left alone here, as the value has just come from one of them.
    ShowMutatorParams(mutator, Current[mutator].Param1, Current[mutator].Param2, false);
    if (!settled)
        return;
    // Works on the game's own block and changes just the two parameters, so the mutator's switch
    // there is kept.
    GMultiplayerSettingsBlock block = Game.GetSettingsBlock();
    GMultiplayerSettingsBlock::GMutator entry = block.GetMutator(uint32(mutator));
    entry.Param1 = Current[mutator].Param1;
    entry.Param2 = Current[mutator].Param2;
    block.SetMutator(uint32(mutator), entry);
    Game.SetGameSettings(block);
}

// Writes the labels and the list's info text, and sets the sliders only when asked. It does not
// clear the display of a parameter the rule lacks, which is why OnMutatorSelected and ApplyPreset
// call ResetMutatorParams beforehand.
void GMultiGameSettings::ShowMutatorParams(int32 mutator, int32 value1, int32 value2, bool sliders)
{
    const GMutatorDefault& rule = PresetRule(mutator);
    // Gathers what differs between the two parameters so that one loop serves both. The strings
    // are references into the rule and are used only during this call.
    struct GParamView
    {
        const GBaseString<char>& Key;
        const GBaseString<char>& Dim;
        int32 Value, Min, Max, Slider, Label;
    };
    const GParamView views[2] = {
        {rule.Param1Key, rule.Param1DimKey, value1, rule.MinParam1, rule.MaxParam1, IdParam1, IdParam1Text},
        {rule.Param2Key, rule.Param2DimKey, value2, rule.MinParam2, rule.MaxParam2, IdParam2, IdParam2Text},
    };
    for (const GParamView& view : views)
    {
        // An empty key means the rule has no such parameter.
        if (view.Key.IsEmpty())
            continue;
        SetLabel(view.Label, GWideString::Formatted(u"%s: %d %s", PresetText(view.Key).CStr(), view.Value,
                                                    PresetText(view.Dim).CStr())
                                 .CStr());
        if (!sliders)
            continue;
        if (auto* slider = dynamic_cast<GSliderH*>(FindChild(view.Slider)))
        {
            // The range is set before the value, since ResetMutatorParams may have left it at 0 to
            // 0. The slider starts at 0, so with a minimum of 10 a value of 25 is position 15, the
            // reverse of the sum in OnParameter.
            slider->SetRange(view.Min, view.Max, true);
            slider->SetValue(view.Value - view.Min);
        }
    }
    SetMutatorInfo(mutator, value1, value2);
}

// Joins the parameters the rule has. Values 5 and 30 with units a and b give "5 a, 30 b"; if only
// the second exists the text is "30 b" without a comma, and with neither it is empty.
void GMultiGameSettings::SetMutatorInfo(int32 mutator, int32 value1, int32 value2)
{
    const GMutatorDefault& rule = PresetRule(mutator);
    GWideString text;
    if (!rule.Param1Key.IsEmpty())
        text += GWideString::Formatted(u"%d %s", value1, PresetText(rule.Param1DimKey).CStr());
    if (!rule.Param2Key.IsEmpty())
        text += GWideString::Formatted(text.IsEmpty() ? u"%d %s" : u", %d %s", value2,
                                       PresetText(rule.Param2DimKey).CStr());
    Mutators.SetItemInfo(mutator, text.CStr());
}

// Puts both parameters in the state for nothing to adjust; a range of 0 to 0 leaves the sliders no
// room to move.
void GMultiGameSettings::ResetMutatorParams()
{
    const GWideString fixed = GLocalizer::Get().Lookup("Not adjustable");
    SetLabel(IdParam1Text, fixed.CStr());
    SetLabel(IdParam2Text, fixed.CStr());
    for (int32 id : {IdParam1, IdParam2})
        if (auto* slider = dynamic_cast<GSliderH*>(FindChild(id)))
        {
            slider->SetRange(0, 0, true);
            slider->SetValue(0);
        }
}

// --- The profile's presets ---------------------------------------------------------

void GMultiGameSettings::NewPreset()
{
    GProfile& profile = GetCurrentOptions();
    // Taken before the Add, so it is the new preset's index and also the number in its suggested
    // name: with two presets already there, the third has index 2 and a name ending in 2.
    const int32 index = profile.MultiPresets.GetCount();
    profile.MultiPresets.Add(GMultiGamePreset());
    GMultiColumnList* list = PresetList();
    const GWideString text =
        GWideString::Formatted(u"%s%d", PresetText(GetGameVariables().GameTypeDefaults[kFreeRules].NameKey).CStr(), index);
    // Inserted just before the last row, which keeps the free rules at the end and the profile's
    // rows in index order.
    const int32 row = list->InsertRow(list->GetItemCount() - 1, PresetCells(text), uint64(index), "",
                                      GetSkin().NormalColor, true);
    // EndPresetEdit finds the row through this field. Until then the preset in the profile has
    // neither name nor options.
    EditedRow = row;
    list->SetSelectionSilent(row);
    list->BeginCellEdit(row, 0, nullptr);
}

// Finishes what NewPreset began. Keeping it stores the typed name and the mutators now on in
// Current; dropping it removes the preset and its row. If no row was being edited,
// IsProfilePresetRow fails for -1 and the profile stays as it is.
void GMultiGameSettings::EndPresetEdit(bool keep)
{
    GMultiColumnList* list = PresetList();
    const int32 row = EditedRow;
    list->EndCellEdit(keep);
    EditedRow = -1;
    GProfile& profile = GetCurrentOptions();
    if (keep && IsProfilePresetRow(row))
    {
        GMultiGamePreset& preset = profile.MultiPresets[int32(list->GetItemData(row))];
        // Read after EndCellEdit, so that the cell's text is taken once the edit has ended.
        preset.Name = list->GetCellText(row, 0);
        preset.Options.Clear();
        for (int32 k = 0; k < kMutators; ++k)
            if (Current[k].Enabled != 0)
            {
                GMutatorPreset entry;
                entry.Type = k;
                entry.Param1 = Current[k].Param1;
                entry.Param2 = Current[k].Param2;
                preset.Options.Add(entry);
            }
    }
    else if (!keep && IsProfilePresetRow(row))
    {
        // The new preset is the last one in the profile, so no other row's index has to be moved
        // down, unlike in DeletePreset.
        profile.MultiPresets.Remove(int32(list->GetItemData(row)));
        list->RemoveRow(row);
        SelectLastPresetRow();
    }
    FocusChat();
}

// Only presets of the profile can be deleted; for a game type, the free rules or no selection
// nothing happens.
void GMultiGameSettings::DeletePreset()
{
    GMultiColumnList* list = PresetList();
    const int32 row = list->GetSelection();
    if (!IsProfilePresetRow(row))
        return;
    GetCurrentOptions().MultiPresets.Remove(int32(list->GetItemData(row)));
    // Later presets move down by one in the profile, so their rows must follow: with indices 0, 1
    // and 2, deleting 1 turns the row holding 2 into 1. The loop stops at the free rules, whose
    // data is a type and must stay. It runs before the row is removed, while row + 1 is still the
    // next one.
    for (int32 next = row + 1; next < list->GetItemCount() && list->GetRowKey(next).IsEmpty(); ++next)
        list->SetItemData(next, list->GetItemData(next) - 1);
    list->RemoveRow(row);
    SelectLastPresetRow();
}

// The last row is that of the free rules, which FillPresetList puts there and NewPreset keeps
// there. An empty list is left alone.
void GMultiGameSettings::SelectLastPresetRow()
{
    GMultiColumnList* list = PresetList();
    const int32 last = list->GetItemCount() - 1;
    if (last < 0)
        return;
    list->SetSelectionSilent(last);
    list->NotifyParents(ListCode::Selected, uint32(last));
}
