#pragma once
// GTextBox: read-only, word-wrapped, scrolling text. Each AddText breaks a
// text into lines that fit the box and appends them in one colour; the
// oldest lines go beyond the maximum. It never selects: it scrolls by the
// wheel, the arrow keys (when an owner routes them to it) and the scroll
// bar, and reports the list's "CL00" when scrolled.

#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "gui/GenericListBox.h"

struct GTextBoxLine
{
    GWideString Text;
    uint32 Color = 0;
};
// A string and a word: moved byte by byte like the string alone.
G_RELOCATABLE(GTextBoxLine)

class GTextBox : public GGenericListBox
{
public:
    static constexpr int32 kDefaultMaxLines = 10000;
    // Text alignment that centres each line on the middle of the box.
    static constexpr int32 kAlignCentre = 2;

    GTextBox() = default;

    // Set the width first; the height follows the visible lines.
    void Create(uint32 font, int32 visibleLines, bool background, bool scrollBar, int32 alignment,
                bool centreVertically);
    // The wrapping width: the width less the margins and the scroll bar.
    int32 GetTextWidth() const;
    // An empty text adds nothing. The view does not follow: scroll with
    // ScrollIntoView(GetItemCount() - 1) to show the newest line.
    void AddText(GWideString text, uint32 colour);
    // Older lines are dropped from the next AddText on.
    void SetMaxLines(int32 count) { MaxLines = count; }
    int32 GetMaxLines() const { return MaxLines; }
    const GTextBoxLine& GetLine(int32 index) const { return Lines[index]; }
    // Frame of visible line i (0 <= i < visible lines).
    uint32 GetLineFrame(int32 i) const { return LineFrames[i]; }

    bool RemoveItemAt(int32 index) override;
    int32 GetItemCount() override;
    void Draw() override;

protected:
    int32 LineX() const;

    GArray<GTextBoxLine> Lines;
    uint32 Font = 0;
    int32 MaxLines = kDefaultMaxLines;
    GArray<uint32> LineFrames;
    int32 Alignment = 0;
    bool CentreVertically = false;
};
