/*
 * Keeps the items apart from a fixed set of row widgets, one per visible line, and refills those
 * rows from the items at each draw, starting at item Top. Changes to an item only mark the list
 * dirty, so the rows follow at the next Draw. Clicks travel the other way: a row's check box sends
 * a command, OnCommand finds the item through the index the row was last filled with, stores the
 * tick and notifies the parents.
 */
#include "game/view/settings/MutatorList.h"

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"

// Each row leaves the child list before it is deleted, so the list is never left with a deleted
// child.
GMutatorList::~GMutatorList()
{
    for (GMutatorDrawItem* row : Rows)
    {
        RemoveChild(row);
        delete row;
    }
    Rows.Clear();
}

void GMutatorList::Create(int32 visibleLines, bool selectable)
{
    GGenericListBox::Create(kLineHeight, visibleLines, selectable, true, true);
    int y = Margin;
    for (int32 r = 0; r < visibleLines; ++r)
    {
        auto* row = new GMutatorDrawItem();
        row->Create(this, Margin, y);
        y += row->GetHeight() + 1;
        Rows.Add(row);
    }
    MarkDirty();
}

bool GMutatorList::IsItem(int32 index, const char* what) const
{
    if (index >= 0 && index < Items.GetCount())
        return true;
    GLogger::Warning("Mutator list: %s refused item %d of %d", what, index, Items.GetCount());
    return false;
}

void GMutatorList::AddItem(const GMutatorDefault& definition, bool ticked, bool locked)
{
    GMutatorListItem& item = Items[Items.Add(GMutatorListItem())];
    item.Definition = definition;
    item.Ticked = ticked ? 1 : 0;
    item.Locked = locked ? 1 : 0;
    MarkDirty();
}

bool GMutatorList::SetItemInfo(int32 index, const GWChar* text)
{
    if (!IsItem(index, "SetItemInfo"))
        return false;
    // Null text is stored as an empty info.
    Items[index].Info = GWideString(text != nullptr ? text : u"");
    MarkDirty();
    return true;
}

bool GMutatorList::SetItemCheck(int32 index, bool ticked)
{
    if (!IsItem(index, "SetItemCheck"))
        return false;
    Items[index].Ticked = ticked ? 1 : 0;
    MarkDirty();
    return true;
}

bool GMutatorList::GetItemCheck(int32 index) const
{
    // The index test comes first, so Items is not read with a refused index.
    return IsItem(index, "GetItemCheck") && Items[index].Ticked != 0;
}

bool GMutatorList::SetItemTmpLock(int32 index, bool locked)
{
    if (!IsItem(index, "SetItemTmpLock"))
        return false;
    Items[index].TmpLocked = locked ? 1 : 0;
    MarkDirty();
    return true;
}

bool GMutatorList::RemoveItemAt(int32 index)
{
    // Unlike the setters, this refuses a bad index without logging it.
    if (index < 0 || index >= Items.GetCount())
        return false;
    Items.Remove(index);
    MarkDirty();
    return true;
}

bool GMutatorList::OnCommand(GWidget* sender, uint32 code, uint32 parameter)
{
    // Only a click from a check box whose row is a direct child of this list is handled here; any
    // other command goes to the base class.
    auto* box = dynamic_cast<GListCheckBox*>(sender);
    auto* row = box != nullptr ? dynamic_cast<GMutatorDrawItem*>(box->GetParent()) : nullptr;
    if (code != ButtonCode::Click || row == nullptr || row->GetParent() != this)
        return GGenericListBox::OnCommand(sender, code, parameter);
    // A disabled list uses up the click without changing the item.
    if (!Enabled)
        return true;
    const int32 index = row->GetItemIndex();
    // The row's index dates from its last fill and items may have been removed since, so it is
    // tested again.
    if (index >= 0 && index < Items.GetCount())
    {
        GMutatorListItem& item = Items[index];
        // A locked item keeps its state: the next draw puts the box back.
        if (item.Locked == 0 && item.TmpLocked == 0)
        {
            // The item copies the state the box shows after the click instead of flipping its own.
            item.Ticked = box->IsChecked() ? 1 : 0;
            NotifyParents(MutatorListCode::Changed, uint32(index));
        }
    }
    MarkDirty();
    return true;
}

void GMutatorList::Draw()
{
    if (Frame == 0)
        return;
    const GSkinInfo& skin = GetSkin();
    const uint32 font = GWidgetResources::GetFont(STD_FONT_MEDIUM);
    const GLocalizer& localizer = GLocalizer::Get();
    for (int32 r = 0; r < Rows.GetCount(); ++r)
    {
        // With Top 3, row 2 shows item 5; if there are only five items, that row is hidden.
        const int32 i = Top + r;
        if (i >= Items.GetCount())
        {
            Rows[r]->Hide();
            continue;
        }
        const GMutatorListItem& item = Items[i];
        // Selection wins over hover when both fall on the same item.
        const int32 state = i == Selection ? 2 : i == Hover ? 1 : 0;
        const uint32 background = state == 2 ? kSelectedBackground : state == 1 ? kHoverBackground : kNormalBackground;
        // Either lock decides the text colour, even on a selected row.
        const uint32 colour = item.Locked != 0 || item.TmpLocked != 0 ? kLockedColor
                              : state == 2                           ? skin.DisabledColor
                                                                     : skin.NormalColor;
        Rows[r]->Fill(i, localizer.Lookup(item.Definition.NameKey.CStr()).CStr(), item.Info.CStr(), item.Ticked != 0,
                      background, font, colour);
    }
    if (Hover >= 0 && Hover < Items.GetCount())
    {
        const GWideString tip = localizer.Lookup(Items[Hover].Definition.DescritpionKey.CStr());
        SetTooltipText(tip.CStr());
        if (GWindow* window = GetWindow())
            window->ShowTooltip(this);
    }
    GGenericListBox::Draw();
}
