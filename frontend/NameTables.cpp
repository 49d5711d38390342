/*
 * Looks up localisation keys by a small index. Each function stops on an index outside its table,
 * and otherwise returns a reference into a constant array private to this file, so no string is
 * copied.
 */
#include "frontend/NameTables.h"

#include "core/base/Logger.h"

namespace
{
constexpr const char* kNameTablesSource = "frontend/NameTables";

// Built before the program's entry runs, freed at exit.
const GBaseString<char> kFormationTooltipKeys[kFormationTooltipCount] = {
    "KEY_Tooltip_FormLine",
    "KEY_Tooltip_FormBlock",
    "KEY_Tooltip_FormFree",
};

// An entry's position is its stage number: stages 1 and 6 have no text, and dropping their empty
// keys would shift every later text.
const GBaseString<char> kLoadingStageKeys[kLoadingStageCount] = {
    "KEY_GUI_Preparing", "",  "KEY_GUI_Terrain",    "KEY_GUI_Units",   "KEY_GUI_Buildings",
    "KEY_GUI_Objects",   "",  "KEY_GUI_Finalizing", "KEY_GUI_Script2", "KEY_GUI_Finished",
};
} // namespace

const GBaseString<char>& GetFormationTooltipKey(int index)
{
    if (index < 0 || index >= kFormationTooltipCount)
    {
        GLogger::SetLocation(kNameTablesSource, __LINE__, "GetFormationTooltipKey");
        GLogger::Panic("Invalid formation button %d", index);
    }
    return kFormationTooltipKeys[index];
}

const GBaseString<char>& GetLoadingStageKey(int stage)
{
    if (stage < 0 || stage >= kLoadingStageCount)
    {
        GLogger::SetLocation(kNameTablesSource, __LINE__, "GetLoadingStageKey");
        GLogger::Panic("Invalid loading stage %d", stage);
    }
    return kLoadingStageKeys[stage];
}
