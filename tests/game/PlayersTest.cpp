/*
 * Pins the numbers and rules of a world's player table: the random sequence, angle sums, money,
 * alliances, who counts as local or human, and the chunk formats players are saved in and loaded
 * from. Tests on the WorldTest fixture get their world from World() and change its player records
 * directly. Those about game modes or income first install a fake service that answers the world's
 * questions and notes its calls. The loading tests build chunks as raw bytes and hand them over
 * already opened, because the loaders read from inside a chunk and do not look for its tag
 * themselves.
 */
#include "WorldTestSupport.h"

#include <cstdint>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/world/map/Angle.h"

namespace
{
// Stands in for the game logic and the sound system. The two mode flags are plain fields, so a
// test can flip them under a living world, while calls are only recorded for later checks.
class GameLogicServices : public GWorldServicesWithoutGame
{
public:
    bool HasGameLogic() override { return true; }
    bool IsMultiplayer() override { return Multiplayer; }
    bool IsCooperative() override { return Cooperative; }
    void StampIncome(uint32 player) override { Stamped.push_back(player); }
    bool HasSoundSystem() override { return true; }
    void PlayMoneySound() override { ++Sounds; }
    bool Multiplayer = false;
    bool Cooperative = false;
    // Player numbers in the order their income was stamped, repeats included, so both a missing
    // and a surplus stamp change the vector.
    std::vector<uint32> Stamped;
    int Sounds = 0;
};

// A chunk of the tag holding the bytes, opened for reading.
struct OpenChunk
{
    // Leaves the buffer just inside the chunk, ready for a LoadPlayers call. The tag must point at
    // four characters and a terminating zero, since the cast turns the pointer back into the
    // five-character array MakeTag takes.
    OpenChunk(const char* tag, const std::vector<uint8>& bytes)
    {
        Buffer.BeginWriteChunk(GStream::MakeTag(reinterpret_cast<const char(&)[5]>(*tag)));
        // An empty vector may give a null data pointer, so a chunk of no bytes skips the write.
        if (!bytes.empty())
            Buffer.Write(bytes.data(), uint32(bytes.size()));
        Buffer.EndWriteChunk();
        Buffer.Rewind();
        Buffer.BeginReadChunk();
    }
    GStreamBuffer Buffer;
};

// Lays each word out with its low byte first, whatever the host's own order: 500 is 0x1F4 and
// becomes F4 01 00 00. The cast to unsigned keeps the shift of a negative word free of sign bits.
std::vector<uint8> Words(const std::vector<int32>& words)
{
    std::vector<uint8> bytes;
    for (int32 w : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8(uint32(w) >> shift));
    return bytes;
}
} // namespace

// The expected values follow seed = seed * 214013 + 2531011 modulo 2^32, with bits 16 to 30 of the
// new seed as the draw. From seed 0 the first step gives 2531011, whose upper part is 38, and the
// second gives 505908858, whose upper part is 7719. Changing the order or number of draws changes
// every later value.
TEST_F(WorldTest, GeneratorDrawsTheLockStepSequence)
{
    GWorld& world = World();
    EXPECT_EQ(world.GetRandomSeed(), 0);
    EXPECT_EQ(world.RandomFloat(1.0f), 38.0f / 32768.0f);
    EXPECT_EQ(world.GetRandomSeed(), 2531011);
    EXPECT_EQ(world.Random(32768), 7719u);
    EXPECT_EQ(world.GetRandomSeed(), 505908858);
    EXPECT_EQ(world.Random(32768), 21238u);
    EXPECT_EQ(world.Random(32768), 2437u);
    EXPECT_EQ(world.Random(32768), 8855u);

    world.SetRandomSeed(0);
    std::vector<uint32> hundreds;
    for (int i = 0; i < 5; ++i)
        hundreds.push_back(world.Random(100));
    // A range scales the 15-bit draw and does not take a remainder: 7719 * 100 / 32768 is 23,
    // where 7719 % 100 would be 19. The five values come from the same draws as above.
    EXPECT_EQ(hundreds, (std::vector<uint32>{0, 23, 64, 7, 27}));

    world.SetRandomSeed(1971);
    std::vector<uint32> formation;
    for (int i = 0; i < 3; ++i)
        formation.push_back(world.Random(32768));
    EXPECT_EQ(formation, (std::vector<uint32>{6475, 24700, 5920}));

    world.SetRandomSeed(0);
    // The signed form spreads the draw over -2 up to just under 2: a draw of 0 would give -2, and
    // 38 gives about -1.995.
    EXPECT_EQ(world.RandomFloatSigned(2.0f), 38.0f * 2.0f / 16384.0f - 2.0f);
}

TEST(AngleTest, SumsWrapOnceAndDistancesGoTheShortWay)
{
    constexpr float pi = 3.14159265f;
    // 3.5 lies past pi, so one full turn comes off and leaves about -2.783. The next line is its
    // mirror image below -pi.
    EXPECT_NEAR(GAngle::Add(3.0f, 0.5f), 3.5f - 2.0f * pi, 1e-6f);
    EXPECT_NEAR(GAngle::Add(-3.0f, -0.5f), -3.5f + 2.0f * pi, 1e-6f);
    EXPECT_NEAR(GAngle::Add(1.0f, 0.5f), 1.5f, 1e-6f);
    // The plain difference is 6, but going across the seam at pi takes only 2 pi - 6, about 0.283.
    EXPECT_NEAR(GAngle::Distance(3.0f, -3.0f), 2.0f * pi - 6.0f, 1e-6f);
    EXPECT_NEAR(GAngle::Distance(-0.25f, 0.5f), 0.75f, 1e-6f);
    EXPECT_EQ(GAngle::Distance(1.0f, 1.0f), 0.0f);
}

TEST_F(WorldTest, PlayersStartWithTheirDefaults)
{
    GWorld& world = World();
    const GPlayer& first = world.GetPlayer(0);
    const GPlayer& second = world.GetPlayer(1);
    const GPlayer& third = world.GetPlayer(7);
    EXPECT_EQ(first.Race, 1);
    EXPECT_EQ(first.ControllerType, CONTROLLER_HUMAN);
    EXPECT_EQ(first.Team, 1);
    EXPECT_EQ(first.BehaviourLevel, 2);
    EXPECT_EQ(second.ControllerType, CONTROLLER_COMPUTER);
    EXPECT_EQ(second.Team, 2);
    EXPECT_EQ(third.ControllerType, CONTROLLER_NONE);
    EXPECT_EQ(third.Colour, 7);
    EXPECT_EQ(third.StartSlot, 7);
    EXPECT_EQ(third.BehaviourLevel, 5);
    EXPECT_EQ(third.HeroUnit, -1);
    EXPECT_EQ(third.IncomeFactor, 1.0f);
    // The records share one starting time stamp, so no player begins ahead of another.
    EXPECT_EQ(third.TimeStamp, first.TimeStamp);
    EXPECT_GE(first.TimeStamp, 3000);
}

TEST_F(WorldTest, MoneyStampsIncomeOnlyForPositiveAmountsOfRealPlayers)
{
    GameLogicServices& logic = Install<GameLogicServices>();
    GWorld& world = World();
    GPlayer& player = world.GetPlayer(0);
    player.AddMoney(0, 0);
    player.AddMoney(-5, 0);
    EXPECT_TRUE(logic.Stamped.empty());
    EXPECT_EQ(player.Money, -5);
    // A negative amount lowers the earned total along with the balance. Only the stamp and the
    // sound depend on the sign.
    EXPECT_EQ(player.TotalEarned, -5);
    player.AddMoney(100, 0);
    EXPECT_EQ(logic.Stamped, std::vector<uint32>{0});
    EXPECT_EQ(logic.Sounds, 1);
    // Player 12 and above: the record still changes, no stamp.
    player.AddMoney(10, 12);
    EXPECT_EQ(logic.Stamped.size(), 1u);
    EXPECT_EQ(player.Money, 105);
    EXPECT_EQ(player.TotalEarned, 105);
    // Player 1 is not local: stamped, silent.
    world.GetPlayer(1).AddMoney(10, 1);
    EXPECT_EQ(logic.Stamped, (std::vector<uint32>{0, 1}));
    EXPECT_EQ(logic.Sounds, 1);

    player.SpendMoney(200);
    // Spending more than the balance is not refused: 105 - 200 leaves -95, and the log gets a
    // message.
    EXPECT_EQ(player.Money, -95);
    EXPECT_EQ(player.TotalSpent, 200);
    EXPECT_NE(Log().find("Money negative!!!"), std::string::npos);
}

TEST_F(WorldTest, GrantsScaleByIncomeFactorAndDeparturesShareTheMoney)
{
    GWorld& world = World();
    GPlayer& p2 = world.GetPlayer(2);
    p2.IncomeFactor = 1.5f;
    world.GrantMoney(2, 3);
    EXPECT_EQ(p2.Money, 5); // 4.5 rounds to 5
    EXPECT_EQ(p2.TotalEarned, 5);
    p2.IncomeFactor = 0.1f;
    world.GrantMoney(2, 4); // 0.4 rounds to 0: applied directly
    EXPECT_EQ(p2.Money, 5);
    EXPECT_EQ(p2.TotalGiven, 0);
    // A huge factor stays inside the money's range.
    p2.IncomeFactor = 1e30f;
    p2.Money = 0;
    world.GrantMoney(2, -1);
    // The product is far below the int32 range and is held at 2147483520 in size, the largest
    // float under 2^31. Floats there lie 128 apart, so 2147483647 itself cannot be one.
    EXPECT_EQ(p2.Money, -2147483520);

    for (int i : {3, 4, 5})
        world.GetPlayer(i).Team = 3;
    world.GetPlayer(3).Participant = 1;
    world.GetPlayer(4).ControllerType = CONTROLLER_COMPUTER;
    world.GetPlayer(5).Participant = 1;
    world.GetPlayer(5).Money = 101;
    // Player 3 shares as a participant and player 4 as a computer player. 101 split in two is 50
    // each in whole numbers, so the odd 1 stays with the leaver and TotalGiven counts the 100
    // handed over.
    world.ApplyPlayerDeparture(5);
    EXPECT_EQ(world.GetPlayer(3).Money, 50);
    EXPECT_EQ(world.GetPlayer(4).Money, 50);
    EXPECT_EQ(world.GetPlayer(5).Money, 1);
    EXPECT_EQ(world.GetPlayer(5).TotalGiven, 100);
    EXPECT_EQ(world.GetPlayer(5).Participant, 0);
    EXPECT_EQ(world.GetPlayer(5).SharedControl, 1);

    // Alone in a team: everybody in it stops playing.
    world.GetPlayer(6).Team = 4;
    world.GetPlayer(7).Team = 4;
    world.GetPlayer(6).Participant = 1;
    world.ApplyPlayerDeparture(6);
    EXPECT_EQ(world.GetPlayer(6).ControllerType, CONTROLLER_NONE);
    EXPECT_EQ(world.GetPlayer(7).ControllerType, CONTROLLER_NONE);
}

TEST_F(WorldTest, AlliesShareANonZeroTeam)
{
    GWorld& world = World();
    world.GetPlayer(3).Team = 0;
    world.GetPlayer(4).Team = 0;
    world.GetPlayer(5).Team = 2;
    struct Case
    {
        int32 A, B;
        bool Allies;
    };
    // Team 0 means no team: players 3 and 4 both carry it and are not allies, yet a player is
    // always its own ally. Player 5 joins player 1 through the default team 2, and 12 is one past
    // the table.
    const Case cases[] = {
        {3, 3, true}, {3, 4, false}, {0, 0, true}, {1, 5, true}, {5, 1, true}, {0, 1, false}, {0, 12, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world.AreAllies(c.A, c.B), c.Allies) << c.A << " " << c.B;
}

// Units of no player carry -1, and scripts or senders may name any number:
// outside the table the answer is nobody, and what is written there is lost.
TEST_F(WorldTest, APlayerIndexOutsideTheTableIsNobody)
{
    GWorld& world = World();
    const GWorld& reader = world;
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        world.GetPlayer(p).Money = 100 + p;
        EXPECT_EQ(world.FindPlayer(p), &world.GetPlayer(p)) << p;
        EXPECT_EQ(reader.FindPlayer(p), &reader.GetPlayer(p)) << p;
    }
    for (int32 p : {-1, kPlayerCount, 1000, INT32_MIN, INT32_MAX})
    {
        EXPECT_EQ(world.FindPlayer(p), nullptr) << p;
        EXPECT_EQ(reader.FindPlayer(p), nullptr) << p;
        // The cast gives both list elements one pointer type, without which the loop's list would
        // not compile. Both the const and the writable access must show the same blank record.
        for (const GPlayer* nobody : {&reader.GetPlayer(p), static_cast<const GPlayer*>(&world.GetPlayer(p))})
        {
            EXPECT_EQ(nobody->ControllerType, CONTROLLER_NONE) << p;
            EXPECT_EQ(nobody->Team, 0) << p;
            EXPECT_EQ(nobody->SlotState, 0) << p;
            EXPECT_EQ(nobody->Money, 0) << p;
            EXPECT_EQ(nobody->HeroUnit, -1) << p;
        }
        world.GetPlayer(p).Money += 1000;
        world.GetPlayer(p).Team = 1;
        // Each access hands out a blank record again, so a stray write cannot leak into the next
        // lookup, even one with the same index.
        EXPECT_EQ(world.GetPlayer(p).Money, 0) << p;
        EXPECT_EQ(world.GetPlayer(p).Team, 0) << p;
        EXPECT_EQ(reader.GetPlayer(p).Team, 0) << p;
        // The rule that a player is its own ally stops at the table's edge.
        EXPECT_FALSE(world.AreAllies(p, p)) << p;
        EXPECT_FALSE(world.AreAllies(0, p)) << p;
        world.GrantMoney(p, 50);
    }
    // The distinct balances from the start show whether a write or a grant to an outside index
    // landed on some real player.
    for (int32 p = 0; p < kPlayerCount; ++p)
        EXPECT_EQ(world.GetPlayer(p).Money, 100 + p) << p;
}

TEST_F(WorldTest, LocalAndHumanPlayersFollowTheGameMode)
{
    GameLogicServices& logic = Install<GameLogicServices>();
    GWorld& world = World();
    world.SetLocalPlayer(3);
    world.GetPlayer(3).ControllerType = CONTROLLER_HUMAN;
    EXPECT_TRUE(world.IsLocalPlayer(3));
    EXPECT_FALSE(world.IsLocalPlayer(0));
    EXPECT_EQ(world.GetLocalPlayerConstant(), 0);
    logic.Multiplayer = logic.Cooperative = true;
    // In a cooperative game the local player reads as 0 while the stored field keeps 3, so code
    // that needs the number that was set must read the field.
    EXPECT_EQ(world.GetLocalPlayer(), 0);
    EXPECT_EQ(world.GetLocalPlayerField(), 3);
    EXPECT_TRUE(world.IsLocalPlayer(0));

    world.GetPlayer(4).ControllerType = CONTROLLER_COMPUTER;
    world.GetPlayer(4).SlotState = 1;
    EXPECT_FALSE(world.IsHumanPlayer(4));
    logic.Cooperative = false;
    // In multiplayer without cooperation slot state 1 makes player 4 human although its controller
    // still says computer. State 2 does not.
    EXPECT_TRUE(world.IsHumanPlayer(4));
    world.GetPlayer(4).SlotState = 2;
    EXPECT_FALSE(world.IsHumanPlayer(4));
    EXPECT_TRUE(world.IsHumanPlayer(0));
    world.SetLocalPlayer(0);
    EXPECT_EQ(world.GetLocalPlayerConstant(), 7);
}

TEST_F(WorldTest, CurrentPlayerChunkRoundTrips)
{
    GWorld& world = World();
    for (int i = 0; i < kPlayerCount; ++i)
    {
        GPlayer& p = world.GetPlayer(i);
        p.Money = 1000 + i;
        p.TotalSpent = i * 3;
        p.VehiclesKilled = i;
        p.IncomeFactor = 0.5f + float(i);
    }
    GStreamBuffer buffer;
    buffer.BeginWriteChunk(GStream::MakeTag("PLY6"));
    world.SavePlayers(buffer);
    buffer.EndWriteChunk();
    // Eight bytes of chunk header, then twelve records of fourteen 4-byte words.
    EXPECT_EQ(buffer.GetSize(), 8u + 12u * 56u);

    // The saving world is deleted here, so its reference must not be used below. The loaded values
    // can then come only from the buffer.
    Made.reset();
    GWorld& loaded = World();
    buffer.Rewind();
    ASSERT_EQ(buffer.BeginReadChunk(), GStream::MakeTag("PLY6"));
    loaded.LoadPlayers6(buffer);
    buffer.EndReadChunk();
    for (int i = 0; i < kPlayerCount; ++i)
    {
        const GPlayer& p = loaded.GetPlayer(i);
        EXPECT_EQ(p.Money, 1000 + i);
        EXPECT_EQ(p.TotalSpent, i * 3);
        EXPECT_EQ(p.VehiclesKilled, i);
        EXPECT_EQ(p.IncomeFactor, 0.5f + float(i));
    }
}

TEST_F(WorldTest, OlderPlayerChunksKeepWhatTheyDoNotCarry)
{
    GWorld& world = World();
    for (int i = 0; i < kPlayerCount; ++i)
    {
        world.GetPlayer(i).InfantryLost = 9;
        world.GetPlayer(i).IncomeFactor = 3.0f;
    }
    // PLY5: thirteen words a record, no income factor.
    std::vector<int32> five;
    for (int i = 0; i < kPlayerCount; ++i)
        for (int field = 0; field < 13; ++field)
            five.push_back(field == 9 ? 500 + i : field);
    // Word 9 holds the money and the other words hold their own index, so a field read from the
    // wrong place shows which word it took.
    OpenChunk ply5("PLY5", Words(five));
    world.LoadPlayers5(ply5.Buffer);
    EXPECT_EQ(world.GetPlayer(4).Money, 504);
    // The missing income factor is not kept at 3 but goes back to 1.
    EXPECT_EQ(world.GetPlayer(4).IncomeFactor, 1.0f);
    EXPECT_EQ(world.GetPlayer(4).InfantryLost, 5);

    // PLY3: colour, race, controller, team, four dropped words, money.
    for (int i = 0; i < kPlayerCount; ++i)
    {
        GPlayer& p = world.GetPlayer(i);
        p.BehaviourLevel = 42;
        p.InfantryLost = 1;
        p.VehiclesLost = 2;
        p.InfantryKilled = 3;
        p.VehiclesKilled = 4;
    }
    std::vector<int32> three;
    for (int i = 0; i < kPlayerCount; ++i)
        three.insert(three.end(), {i, 2, 1, 5, 77, 77, 77, 77, 30 + i});
    // The 77s are the dropped words. Were they read into the loss and kill counters, the values 1
    // to 4 set above would be overwritten.
    OpenChunk ply3("PLY3", Words(three));
    world.LoadPlayers3(ply3.Buffer);
    const GPlayer& p = world.GetPlayer(6);
    EXPECT_EQ(p.Colour, 6);
    EXPECT_EQ(p.Race, 2);
    EXPECT_EQ(p.ControllerType, 1);
    EXPECT_EQ(p.Team, 5);
    EXPECT_EQ(p.Money, 36);
    EXPECT_EQ(p.BehaviourLevel, 42);
    EXPECT_EQ(p.InfantryLost, 1);
    EXPECT_EQ(p.VehiclesLost, 2);
    EXPECT_EQ(p.InfantryKilled, 3);
    EXPECT_EQ(p.VehiclesKilled, 4);
}

TEST_F(WorldTest, HandWrittenFourthFormatChunkReadsFieldByField)
{
    GWorld& world = World();
    // Player 0's record, then eleven records of zeros: colour 3, race 2,
    // controller 1, team 4, behaviour 6, four dropped words, money 0x1234.
    const char* hex = "03000000"
                      "02000000"
                      "01000000"
                      "04000000"
                      "06000000"
                      "ffffffff"
                      "eeeeeeee"
                      "dddddddd"
                      "cccccccc"
                      "34120000";
    std::vector<uint8> bytes;
    for (const char* h = hex; *h != 0; h += 2)
        bytes.push_back(uint8(std::stoul(std::string(h, 2), nullptr, 16)));
    // Pads the 40 bytes of player 0 with zeros to twelve full records.
    bytes.resize(12 * 40, 0);
    OpenChunk ply4("PLY4", bytes);
    world.LoadPlayers4(ply4.Buffer);
    const GPlayer& p = world.GetPlayer(0);
    EXPECT_EQ(p.Colour, 3);
    EXPECT_EQ(p.Race, 2);
    EXPECT_EQ(p.ControllerType, 1);
    EXPECT_EQ(p.Team, 4);
    EXPECT_EQ(p.BehaviourLevel, 6);
    EXPECT_EQ(p.Money, 0x1234);
    EXPECT_EQ(world.GetPlayer(11).Money, 0);
    // The loader has to consume the dropped words and the zero records too, ending exactly at the
    // chunk's end.
    EXPECT_TRUE(ply4.Buffer.IsChunkEnd());
}

TEST_F(WorldTest, PlayerChunksOfAnyOtherSizeAreRefusedUnchanged)
{
    GWorld& world = World();
    world.GetPlayer(0).Money = 77;
    // Nothing, one record short, one word too long, and the size of a PLY5 chunk with its thirteen
    // words a record.
    for (size_t bytes : {size_t(0), size_t(11 * 56), size_t(12 * 56 + 4), size_t(12 * 52)})
    {
        OpenChunk chunk("PLY6", std::vector<uint8>(bytes, 0x11));
        EXPECT_THROW(world.LoadPlayers6(chunk.Buffer), GError) << bytes;
        EXPECT_EQ(world.GetPlayer(0).Money, 77);
    }
    // An income factor that is not a number, in the last record.
    std::vector<uint8> bytes(12 * 56, 0);
    // The last four bytes become 00 00 C0 7F, which read low byte first is 0x7FC00000, a float
    // NaN.
    for (int i = 0; i < 4; ++i)
        bytes[12 * 56 - 4 + i] = i < 2 ? 0 : i == 2 ? 0xC0 : 0x7F;
    OpenChunk chunk("PLY6", bytes);
    EXPECT_THROW(world.LoadPlayers6(chunk.Buffer), GError);
    // The bad value sits in the last record while player 0's record holds zero money, so the 77
    // survives only if the whole chunk is checked before any player is changed.
    EXPECT_EQ(world.GetPlayer(0).Money, 77);
}
