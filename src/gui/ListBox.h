#pragma once
// GListBox: the plain list of one text per line, each item with a narrow
// key the owner keeps with it (a file name, say), a data word and its own
// text colour. One row frame (the selection highlight) and one text frame
// per visible line.

#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "gui/GenericListBox.h"

struct GListBoxItem
{
    GWideString Text;
    GBaseString<char> Key;
    uint32 Data = 0;
    uint32 Color = 0;
};
G_RELOCATABLE(GListBoxItem)

class GListBox : public GGenericListBox
{
public:
    static constexpr uint32 DefaultSelectionColor = 0xFFFFF5CDu;

    GListBox() = default;
    ~GListBox() override;

    // Line height from the font; the widget's width must be set before.
    void Create(uint32 font, int32 visibleLines, bool background, bool scrollBar, int32 alignment, bool selectable);
    // Returns the new index.
    int32 AddItem(const GWChar* text, const char* key, uint32 color, uint32 data);
    // Empty for an index that is not an item.
    const GWChar* GetItemText(int32 index) const;
    const char* GetItemKey(int32 index) const;
    // Null for an index that is not an item.
    const GListBoxItem* GetItem(int32 index) const;
    // Items from first on by text, ignoring ASCII case; the selection index
    // is not adjusted. A first index that is not an item does nothing.
    void Sort(int32 first);

    void SetSelectionColor(uint32 color) { SelectionColor = color; }
    uint32 GetSelectionColor() const { return SelectionColor; }
    uint32 GetFont() const { return Font; }
    int32 GetAlignment() const { return Alignment; }
    uint32 GetRowFrame(int32 line) const { return RowFrames.IsValidIndex(line) ? RowFrames[line] : 0; }
    uint32 GetTextFrame(int32 line) const { return TextFrames.IsValidIndex(line) ? TextFrames[line] : 0; }

    bool RemoveItemAt(int32 index) override;
    int32 GetItemCount() override { return Items.GetCount(); }
    bool CanFocus() override { return true; }
    void Draw() override;

private:
    GArray<GListBoxItem> Items;
    uint32 Font = 0;
    GArray<uint32> TextFrames;
    GArray<uint32> RowFrames;
    int32 Alignment = 0;
    uint32 SelectionColor = DefaultSelectionColor;
};
