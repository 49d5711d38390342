// The keys the program looks up by name have their rows in our common
// locale: none of them reaches the player as "X_key_X" (the auto-save's
// name and notice, the start save's name, the minimap's view buttons, the
// box of what could not be opened).

#include <gtest/gtest.h>

#include <string>

#include "core/dstruct/Localizer.h"

namespace
{
TEST(LocaleKeys, TheKeysTheProgramNamesAreInTheCommonLocale)
{
    GLocalizer& localizer = GLocalizer::Get();
    localizer.LoadCommon(TESS_SOURCE_DIR "/data/locales/common.loc");
    for (const char* key : {"KEY_Msg_Auto", "KEY_SaveAuto", "Start", "KEY_Msg_GameEnd", "KEY_Tooltip_AllyView",
                            "KEY_Tooltip_OwnView", "KEY_Tooltip_Notify", "KEY_Msg_Quick", "KEY_GUI_ObjectivesBtn",
                            "KEY_Msg_CouldNotOpen"})
    {
        const std::string text = GBaseString<char>(localizer.Translate(key)).CStr();
        EXPECT_FALSE(text.empty()) << key;
        EXPECT_EQ(text.find("X_"), std::string::npos) << key << ": " << text;
    }
    localizer.UnloadTables();
}
} // namespace
