/*
 * Checks which name MakeUniqueName returns when the wished one is empty, free or already taken,
 * with a plain set of strings answering whether a name is in use.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/world/state/UniqueName.h"

namespace
{
// The default file supplies the title "Tank" that the unit and building rows with an empty wish
// expect.
GBaseString<char> Unique(GNamedKind kind, const char* wished, std::set<std::string> names,
                         const char* file = "units/x/Tank.unit")
{
    // The set matches exactly, so "tank #1" counts as free while "Tank #1" is taken.
    return MakeUniqueName(kind, wished, file, [&](const char* name) { return names.count(name) != 0; });
}
} // namespace

TEST(UniqueNameTest, Cases)
{
    struct Case
    {
        GNamedKind kind;
        const char* wished;
        std::set<std::string> taken;
        // A taken "Tank #4" loses its number before counting, so with "Tank #1" also taken the
        // result is "Tank #2", not "Tank #5".
        const char* expected;
    } cases[] = {
        {NAMED_UNIT, "", {}, "Tank #1"},
        {NAMED_UNIT, "", {"Tank #1"}, "Tank #2"},
        {NAMED_UNIT, "", {"Tank #1", "Tank #2"}, "Tank #3"},
        {NAMED_BUILDING, "", {}, "Tank #1"}, // the file's title for buildings too
        {NAMED_PATH, "", {}, "Path #1"},
        {NAMED_AI_GROUP, "", {"Ai Group #1"}, "Ai Group #2"},
        {NAMED_UNIT, "Tank #4", {}, "Tank #4"},          // free: unchanged, number kept
        {NAMED_UNIT, "Tank #4", {"Tank #4"}, "Tank #1"}, // taken: restarts at 1
        {NAMED_UNIT, "Tank #4", {"Tank #4", "Tank #1"}, "Tank #2"},
        {NAMED_UNIT, "tank #1", {"Tank #1"}, "tank #1"}, // compared with case
        {NAMED_UNIT, "A#1", {"A#1"}, "A#1 #1"},          // three letters: never cut
        {NAMED_UNIT, "#123", {"#123"}, "#123 #1"},       // '#' at the start: not cut
        {NAMED_LOCATION, "Bridge", {"Bridge"}, "Bridge #1"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Unique(c.kind, c.wished, c.taken).CStr(), c.expected) << c.wished;
}

TEST(UniqueNameTest, FileTitleDropsFoldersAndExtension)
{
    // Backslashes separate folders too, and only the last extension is cut.
    EXPECT_STREQ(Unique(NAMED_UNIT, "", {}, "units\\Armour\\Heavy.Tank.unit").CStr(), "Heavy.Tank #1");
    EXPECT_STREQ(Unique(NAMED_UNIT, "", {}, "Jeep").CStr(), "Jeep #1");
}
