#pragma once
// GGameList: the list of network games, three text columns per line. The
// owner fills the rows (GetItems, or AddItem for the shown texts) and marks
// the list dirty; the list only shows the three texts in the row's colour.
// The owner words and the further owner text ride along untouched.

#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "gui/GenericListBox.h"

struct GGameListItem
{
    GWideString FirstText;
    GWideString SecondText;
    uint32 OwnerWord0 = 0;
    uint32 OwnerWord1 = 0;
    // Bytes, each shown as the character of that value.
    GBaseString<char> ThirdText;
    GBaseString<char> OwnerText;
    uint32 OwnerWord2 = 0;
    uint32 Color = 0;
};
G_RELOCATABLE(GGameListItem)

class GGameList : public GGenericListBox
{
public:
    static constexpr uint32 DefaultSelectionColor = 0xFFFFF5CDu;

    GGameList() = default;

    // Line height from the font; the widget's width must be set before.
    // Columns start at 5, 5 + width2 + gap1 and 5 + width2 + gap1 + width3
    // + gap2 within the row.
    void Create(uint32 font, int32 visibleLines, int32 width2, int32 width3, int32 gap1, int32 gap2,
                bool background, bool scrollBar, bool selectable);
    // Appends a row with the three texts (null: empty) and the colour;
    // returns its index.
    int32 AddItem(const GWChar* first, const GWChar* second, const char* third, uint32 colour);

    GArray<GGameListItem>& GetItems() { return Items; }
    // Null for an index that is not a row.
    const GGameListItem* GetItem(int32 index) const
    {
        return Items.IsValidIndex(index) ? &Items[index] : nullptr;
    }

    void SetSelectionColor(uint32 color) { SelectionColor = color; }
    uint32 GetSelectionColor() const { return SelectionColor; }
    uint32 GetFont() const { return Font; }
    uint32 GetRowFrame(int32 line) const { return RowFrames.IsValidIndex(line) ? RowFrames[line] : 0; }
    // column 0, 1 or 2.
    uint32 GetColumnFrame(int32 column, int32 line) const;

    bool RemoveItemAt(int32 index) override;
    int32 GetItemCount() override { return Items.GetCount(); }
    bool CanFocus() override { return true; }
    void Draw() override;

private:
    GArray<GGameListItem> Items;
    uint32 Font = 0;
    GArray<uint32> ColumnFrames[3];
    GArray<uint32> RowFrames;
    uint32 SelectionColor = DefaultSelectionColor;
};
