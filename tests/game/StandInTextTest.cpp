// Every door of the engine, the game and the front end has its real side:
// no string literal there says "not available". What a device or a scale
// lacks, or a map section no reader knows, is said in its own words.

#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/io/Stream.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/SelectionLogic.h"

namespace
{
namespace fs = std::filesystem;

// The match is exact and case-sensitive, and it must lie within a single literal.
constexpr const char* kUnavailablePhrase = "not available";

// Counts the string literals of C++ text that hold the phrase; comments and
// character literals are skipped.
int CountUnavailableLiterals(const std::string& text)
{
    enum class Lex
    {
        Code,
        LineComment,
        BlockComment,
        String,
        Char,
    };
    // The state is carried from character to character in one pass, so a quote inside a comment,
    // or a comment mark inside a string, is read as plain content.
    Lex state = Lex::Code;
    std::string literal;
    int found = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // Past the last character the lookahead is a null, so the two-character tests below need
        // no bounds check of their own.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state)
        {
        case Lex::Code:
            if (c == '/' && next == '/')
                state = Lex::LineComment, ++i;
            else if (c == '/' && next == '*')
                state = Lex::BlockComment, ++i;
            else if (c == '"')
                state = Lex::String, literal.clear();
            else if (c == '\'')
                state = Lex::Char;
            break;
        case Lex::LineComment:
            if (c == '\n')
                state = Lex::Code;
            break;
        case Lex::BlockComment:
            if (c == '*' && next == '/')
                state = Lex::Code, ++i;
            break;
        case Lex::String:
            // The escaped character is added without its backslash and stepped over, so \" does
            // not end the literal.
            if (c == '\\')
                literal += next, ++i;
            else if (c == '"')
            {
                // A literal is judged once, at its closing quote, so it adds at most 1 however
                // often it repeats the phrase.
                found += literal.find(kUnavailablePhrase) != std::string::npos ? 1 : 0;
                state = Lex::Code;
            }
            else
                literal += c;
            break;
        case Lex::Char:
            // Stepping over the escaped character keeps '\'' from ending at its middle quote.
            if (c == '\\')
                ++i;
            else if (c == '\'')
                state = Lex::Code;
            break;
        }
    }
    return found;
}

std::map<std::string, int> UnavailableLiteralsUnder(const fs::path& root)
{
    // Only files with at least one hit get an entry, so an empty map means that none was found.
    std::map<std::string, int> counts;
    // The directory iterator throws if a folder is missing, so a wrong root fails the test instead
    // of passing with nothing read.
    for (const char* folder : {"src", "game", "frontend"})
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder))
        {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            // Keys are relative to the root with forward slashes, so they read the same on every
            // platform.
            if (const int count = CountUnavailableLiterals(text.str()); count > 0)
                counts[fs::relative(entry.path(), root).generic_string()] = count;
        }
    return counts;
}

TEST(StandInTextTest, LiteralsAreCountedOutsideCommentsAndCharacters)
{
    // The fourth row needs the character state: if '"' opened a string, the quotes after it would
    // pair up wrongly, the phrase would fall outside a literal and the count would be 0, not 1. In
    // the last row each half is judged alone, so neither holds the phrase.
    const struct
    {
        const char* Text;
        int Count;
    } cases[] = {
        {R"(Log("Route search: not available in this build");)", 1},
        {R"(// Log("not available");)", 0},
        {"/* \"not available\" */ int x;", 0},
        {R"(char q = '"'; Log("ready"); Log("not available");)", 1},
        {R"(Log("a \"quoted\" not available", "not available too");)", 2},
        {R"(Log("not " "available");)", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountUnavailableLiterals(c.Text), c.Count) << c.Text;
}

TEST(StandInTextTest, NoNewNotAvailableLiteral)
{
    const std::map<std::string, int> found = UnavailableLiteralsUnder(TESS_SOURCE_DIR);
    // These failures are not fatal, so one run names every offending file.
    for (const auto& [file, count] : found)
        ADD_FAILURE() << file << " says \"not available\" " << count << " time(s)";
    EXPECT_TRUE(found.empty());
}

// A world lives before its game starts and without one (the map tools, the
// benchmarks): what it asks of the game logic, navigation, AI and sound
// then gets the answers of a world with none of them, and nothing is
// logged for it.
TEST_F(WorldTest, AWorldWithoutItsGameHearsTheAnswersOfNoneSilently)
{
    // Nothing installed: each door's own answer.
    SetWorldServices(nullptr);
    SetCombatLogic(nullptr);
    SetRouteServices(nullptr);
    SetAIGroups(nullptr);
    SetSelectionLogic(nullptr);
    GWorld& world = WorldWithMap(8, 8);
    // Taken after the map is made, so only what the calls below log can make the final comparison
    // fail.
    const std::string logBefore = Log();

    GIWorldServices& services = GetWorldServices();
    EXPECT_FALSE(services.HasGameLogic());
    EXPECT_FALSE(services.IsMultiplayer());
    EXPECT_FALSE(services.HasSoundSystem());
    // These calls return nothing to check; the log comparison at the end covers them.
    services.StampIncome(0);
    services.PlayMoneySound();
    services.CreateWeather();
    services.UpdateSearchGraph(world);
    services.StopMissionSounds();
    services.PreloadStreamingSound("music/none.ogg");
    EXPECT_FALSE(services.IsCircleBlocked(4.0f, 4.0f, 1.0f, 0xFFFF));
    EXPECT_EQ(services.GetBuildingAt(4.0f, 4.0f), -1);
    GVector2 position(1.0f, 2.0f);
    float heading = 0.5f;
    EXPECT_FALSE(services.GetUnitPlacement(0, position, heading));

    GICombatLogic& combat = GetCombatLogic();
    EXPECT_TRUE(combat.LineOfSight(GPoint3(0, 0, 0), GPoint3(5, 0, 5), 0, -1)) << "nothing blocks a shot";
    EXPECT_TRUE(combat.IsUnitKnown(0, 3)) << "every unit counts as seen";
    EXPECT_EQ(combat.GetKillRewardFactor(), 0.0f);
    EXPECT_EQ(combat.GetNightVisionFactor(), 1.0f);
    // The bound is about 1.1 trillion frames. The cast to int64 comes before the shift because a
    // 32-bit value cannot be shifted by 40.
    EXPECT_GT(combat.GetLastSmokeAutocastFrame(0), int64(1) << 40) << "no smoke on being hit";
    combat.ApplyAreaDamage(50.0f, 0, -1, GPoint3(4, 0, 4), 3.0f, 0, 0, 0);
    combat.OnUnitKilled(1, 0);
    GPoint3 hit(0, 0, 0);
    EXPECT_EQ(combat.FindProjectileHit(0, 1, hit), -1);

    GArray<GPoint2> path;
    // The path starts with a point in it, so a count of 0 shows that the search empties it and
    // does not merely leave it alone.
    path.Add(GPoint2(9.0f, 9.0f));
    GetRouteServices(world).SearchPath(GPoint2(1, 1), GPoint2(6, 6), 1.0f, 0xFFFF, path);
    EXPECT_EQ(path.GetCount(), 0) << "no route without navigation";
    // Starting at 0 shows that the answer is written: the place asked about comes back as the free
    // one.
    GPoint2 free(0, 0);
    const GArray<int32> noneIgnored;
    EXPECT_TRUE(GetRouteServices(world).FindEmptySpace(GPoint2(3, 3), 1.0f, 0xFFFF, noneIgnored, free));
    EXPECT_EQ(free.x, 3.0f);

    GIAIGroups& groups = GetAIGroups();
    groups.InitializeGroups();
    groups.UpdateGroups(20);
    // With no groups to mix in, the hash passed in comes back unchanged.
    EXPECT_EQ(groups.HashGroups(77), 77u);
    // A saved game's "AIG3" chunk holds an empty heap, which reads back.
    GStreamBuffer saved;
    saved.BeginWriteChunk(GStream::MakeTag("AIG3"));
    groups.SaveGroups(saved);
    saved.EndWriteChunk();
    saved.Rewind();
    saved.BeginReadChunk();
    EXPECT_NO_THROW(groups.LoadGroups(saved));
    // Checked before the chunk is closed: loading must consume exactly what saving wrote, with no
    // bytes left over.
    EXPECT_TRUE(saved.IsChunkEnd());
    saved.EndReadChunk();

    GISelectionLogic& selection = GetSelectionLogic();
    EXPECT_FALSE(selection.HasGameLogic());
    selection.CmdSelectUnit(2);
    selection.Speech(2, 1);

    EXPECT_EQ(Log(), logBefore);
}
} // namespace
