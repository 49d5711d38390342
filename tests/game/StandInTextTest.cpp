// What the running game says it cannot do is a list that only shrinks: a
// string literal of the engine, the game or the front end that says "not
// available" may stand only in a file and as often as the table below
// allows. Effects and multiplayer fill the doors still listed; the engine's
// own lines report what a device or a scale lacks, not a missing part.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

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
    Lex state = Lex::Code;
    std::string literal;
    int found = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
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
            if (c == '\\')
                literal += next, ++i;
            else if (c == '"')
            {
                found += literal.find(kUnavailablePhrase) != std::string::npos ? 1 : 0;
                state = Lex::Code;
            }
            else
                literal += c;
            break;
        case Lex::Char:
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
    std::map<std::string, int> counts;
    for (const char* folder : {"src", "game", "frontend"})
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder))
        {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (const int count = CountUnavailableLiterals(text.str()); count > 0)
                counts[fs::relative(entry.path(), root).generic_string()] = count;
        }
    return counts;
}

TEST(StandInTextTest, LiteralsAreCountedOutsideCommentsAndCharacters)
{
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
    // The files that may still say it, and how often at most.
    const std::map<std::string, int> allowed = {
        // What a device or a fine scale lacks, and the located stop of an
        // operation not built (tested in the logger's own tests).
        {"src/core/base/Logger.cpp", 1},
        {"src/engine/render/RenderTarget.cpp", 1},
        {"src/engine/scene/Scene.cpp", 1},
        {"src/engine/terrain/BlockMapParcel.cpp", 1},
        // Doors whose real side is still to come.
        {"frontend/ScreenFactory.cpp", 1},
        {"frontend/gameview/GameViewForm.cpp", 1},
        {"game/GameServices.cpp", 1},
        {"game/entities/ArchiveRestore.cpp", 1},
        {"game/logic/rules/ComputerPlayers.cpp", 1},
        {"game/logic/rules/Mutators.cpp", 1},
        {"game/mission/MissionMessages.cpp", 1},
        {"game/mission/MissionServices.cpp", 1},
        {"game/script/ScriptServices.cpp", 1},
        {"game/world/base/AIGroupServices.cpp", 2},
        {"game/world/base/CombatLogic.cpp", 1},
        {"game/world/base/RouteServices.cpp", 2},
        {"game/world/base/SelectionLogic.cpp", 2},
        {"game/world/base/WorldServices.cpp", 1},
        {"game/world/map/WorldLoad.cpp", 1},
    };
    for (const auto& [file, count] : UnavailableLiteralsUnder(TESS_SOURCE_DIR))
    {
        const auto entry = allowed.find(file);
        EXPECT_TRUE(entry != allowed.end()) << file << " says \"not available\" " << count << " time(s)";
        if (entry != allowed.end())
        {
            EXPECT_LE(count, entry->second) << file;
        }
    }
}
} // namespace
