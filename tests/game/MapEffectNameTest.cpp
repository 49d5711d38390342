// A mission's exchange of unit effect files: first match, exact letter
// case, one step, and the name itself when nothing matches.

#include <gtest/gtest.h>

#include "game/world/map/MissionVariables.h"

namespace
{
// Fills mission variables from pairs of id and name, then looks names up in them and compares the
// text that comes back. The records keep the order of the list, so two records may share an id and
// show which one answers. With no records the lookup is checked by address instead: it hands back
// the very string it was given, not a copy.
GMissionVariables WithMapEffects(std::initializer_list<std::pair<const char*, const char*>> records)
{
    GMissionVariables variables;
    for (auto [id, name] : records)
    {
        GMapEffect& record = variables.MapEffects[variables.MapEffects.AddEmpty()];
        record.EffectID = id;
        record.EffectName = name;
    }
    return variables;
}
} // namespace

TEST(MapEffectNameTest, SubstitutionTakesTheFirstExactMatchOnce)
{
    const GMissionVariables none;
    const GBaseString<char> smoke("effects/smoke.fx");
    EXPECT_EQ(&none.GetMapEffectName(smoke), &smoke);

    // If a result were looked up again, the third record would turn the snow smoke into third.fx.
    // The last record has an empty id, so an empty name is a key like the others.
    const GMissionVariables variables = WithMapEffects({{"effects/smoke.fx", "effects/snow smoke.fx"},
                                                        {"effects/smoke.fx", "effects/second.fx"},
                                                        {"effects/snow smoke.fx", "effects/third.fx"},
                                                        {"effects/dust.fx", ""},
                                                        {"", "effects/empty.fx"}});
    struct Case
    {
        const char* Name;
        const char* Expected;
    };
    for (const Case& c : {Case{"effects/smoke.fx", "effects/snow smoke.fx"}, // first wins, not chained
                          Case{"effects/Smoke.fx", "effects/Smoke.fx"},      // letter case counts
                          Case{"effects/dust.fx", ""},                       // loads as no effect
                          Case{"", "effects/empty.fx"},
                          Case{"effects/fire.fx", "effects/fire.fx"}})
    {
        // A named local, since the result may be a reference to it.
        const GBaseString<char> name(c.Name);
        EXPECT_STREQ(variables.GetMapEffectName(name).CStr(), c.Expected) << c.Name;
    }
}
