#pragma once
// The toolkit's notification codes the front-end forms act on.

#include "gui/Widget.h"

namespace FormCode
{
// A button was clicked (left release inside it).
constexpr uint32 Click = GCode("UB00");
// The selected line of a list was clicked again within the double-click time.
constexpr uint32 DoubleClick = GCode("DL00");
} // namespace FormCode
