/*
 * Checks that hero records survive a trip through a stream. One helper builds a filled record and
 * the other compares two field by field. The first test saves two records back to back into a
 * buffer, rewinds it and loads them in the same order; the second offers a chunk with a foreign
 * tag and expects an error that leaves the record as it was.
 */
#include <gtest/gtest.h>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/world/base/HeroInfo.h"

namespace
{
GHeroInfo Sample(const char* unit, int32 xp)
{
    GHeroInfo hero;
    hero.Hero.UnitName = unit;
    hero.Hero.HeroName = GBaseString<GWChar>(u"KEY_Hero_Kestrel");
    hero.Hero.XP = xp;
    hero.Hero.SkillPoints = 3;
    hero.Hero.Rank = 2;
    GKnownTreeBranch branch;
    branch.KnownSkills.Add(true);
    branch.KnownSkills.Add(false);
    branch.KnownSkills.Add(true);
    hero.Hero.KnownSkills.Add(branch);
    // An empty branch, so a skill list of length zero has to survive as well.
    hero.Hero.KnownSkills.Add(GKnownTreeBranch());
    hero.KeyFigure = true;
    hero.Active = true;
    // Differs from the -1 of a fresh record, so a load that skips this field shows.
    hero.ActiveIndex = 41;
    return hero;
}

void ExpectSame(const GHeroInfo& a, const GHeroInfo& b)
{
    EXPECT_EQ(a.Hero.UnitName, b.Hero.UnitName);
    EXPECT_TRUE(a.Hero.HeroName == b.Hero.HeroName);
    EXPECT_EQ(a.Hero.XP, b.Hero.XP);
    EXPECT_EQ(a.Hero.SkillPoints, b.Hero.SkillPoints);
    EXPECT_EQ(a.Hero.Rank, b.Hero.Rank);
    // A failed ASSERT returns from this helper, so the loop can't index past the shorter list.
    ASSERT_EQ(a.Hero.KnownSkills.GetCount(), b.Hero.KnownSkills.GetCount());
    for (int i = 0; i < a.Hero.KnownSkills.GetCount(); ++i)
    {
        const GArray<bool>& x = a.Hero.KnownSkills[i].KnownSkills;
        const GArray<bool>& y = b.Hero.KnownSkills[i].KnownSkills;
        ASSERT_EQ(x.GetCount(), y.GetCount());
        for (int k = 0; k < x.GetCount(); ++k)
            EXPECT_EQ(x[k], y[k]);
    }
    EXPECT_EQ(a.KeyFigure, b.KeyFigure);
    EXPECT_EQ(a.Active, b.Active);
    EXPECT_EQ(a.ActiveIndex, b.ActiveIndex);
}
} // namespace

TEST(HeroInfoTest, RecordsComeBackOneChunkEach)
{
    const GHeroInfo first = Sample("units/ranger.unit", 1200);
    const GHeroInfo second = Sample("units/medic.unit", 7);
    GStreamBuffer buffer;
    first.Save(&buffer);
    second.Save(&buffer);
    buffer.Rewind();
    GHeroInfo a, b;
    EXPECT_EQ(a.ActiveIndex, -1);
    a.Load(&buffer);
    b.Load(&buffer);
    ExpectSame(a, first);
    ExpectSame(b, second);
    // Seeking by 0 gives the current position: the two loads together consumed exactly what the
    // two saves wrote.
    EXPECT_EQ(buffer.Seek(0, GStream::SeekCurrent), buffer.GetSize());
}

TEST(HeroInfoTest, AnotherTagIsRefusedAndTheRecordKept)
{
    GStreamBuffer buffer;
    buffer.BeginWriteChunk(GStream::MakeTag("rt_x"));
    buffer.WriteText("Hero { XP = 5 }");
    buffer.EndWriteChunk();
    buffer.Rewind();
    GHeroInfo hero = Sample("units/sniper.unit", 99);
    try
    {
        hero.Load(&buffer);
        ADD_FAILURE() << "loaded a chunk of another tag";
    }
    catch (const GError& error)
    {
        EXPECT_STREQ(error.What(), "Unknown RTTI chunk");
    }
    // XP must still be 99, not the chunk's 5.
    ExpectSame(hero, Sample("units/sniper.unit", 99));
}
