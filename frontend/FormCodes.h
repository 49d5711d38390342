#pragma once
// The toolkit's notification codes the front-end forms act on.

#include "gui/Widget.h"

namespace FormCode
{
// A button was clicked (left release inside it).
constexpr uint32 Click = GCode("UB00");
// The selected line of a list was clicked again within the double-click time.
constexpr uint32 DoubleClick = GCode("DL00");
// The selection of a list moved.
constexpr uint32 SelectionChanged = GCode("BL00");
// A slider's value settled (parameter: the value).
constexpr uint32 SliderSettled = GCode("JS00");
// A slider's value while its thumb moves (parameter: the value).
constexpr uint32 SliderMoving = GCode("KS00");
// An item of a drop list was chosen (parameter: its index).
constexpr uint32 DropListPicked = GCode("LD00");
} // namespace FormCode
