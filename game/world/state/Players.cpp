/*
 * Keeps the players' records: money, teams, who controls a slot, and their form in saved games,
 * together with the world's random numbers. Grants pass through GrantMoney, which scales and
 * rounds them, and positive ones go on to AddMoney, which also stamps the income and may play a
 * sound. Questions about local and human players depend on the services' multiplayer state as well
 * as on the record. The random methods share RandomSeed, so each call changes what the next one
 * returns. Loading goes through ReadPlayers for all four formats.
 */
#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "game/world/base/World.h"
#include "game/world/base/WorldServices.h"

// Everything returns to its default first, so nothing of an earlier game survives. Only slots 0
// and 1 then get a controller and a team here; higher numbers keep the defaults for both.
void GPlayer::Reset(int32 number, int32 timeMs)
{
    *this = GPlayer();
    Colour = number;
    StartSlot = number;
    TimeStamp = timeMs;
    if (number == 0)
    {
        Race = 1;
        ControllerType = CONTROLLER_HUMAN;
        Team = 1;
        BehaviourLevel = 2;
    }
    else if (number == 1)
    {
        ControllerType = CONTROLLER_COMPUTER;
        Team = 2;
    }
}

// Overspending is not refused: the balance goes below zero with a warning, so a caller that needs
// a limit has to check Money first.
void GPlayer::SpendMoney(uint32 amount)
{
    Money -= int32(amount);
    if (Money < 0)
        GLogger::Warning("Money negative!!!");
    TotalSpent += int32(amount);
}

// The player number serves only the stamp and the sound; the money goes to this record whatever
// the number is. A negative number converted to uint32 becomes huge and fails the range test.
void GPlayer::AddMoney(int32 amount, uint32 player)
{
    GIWorldServices& services = GetWorldServices();
    if (amount >= 1 && player < uint32(kPlayerCount) && services.HasGameLogic())
    {
        services.StampIncome(player);
        const GWorld* world = GetWorld();
        if (services.HasSoundSystem() && world != nullptr && world->IsLocalPlayer(int32(player)))
            services.PlayMoneySound();
    }
    Money += amount;
    TotalEarned += amount;
}

// One record is shared by all callers and wiped on each call, so whatever was written to it is
// lost at the next call.
GPlayer& GWorld::ClearedNobody()
{
    Nobody = GPlayer();
    return Nobody;
}

const GPlayer& GWorld::NobodyRecord()
{
    static const GPlayer nobody;
    return nobody;
}

int32 GWorld::GetLocalPlayer() const
{
    // In a cooperative game the local player is always slot 0, whatever LocalPlayer holds.
    GIWorldServices& services = GetWorldServices();
    if (services.HasGameLogic() && services.IsMultiplayer() && services.IsCooperative())
        return 0;
    return LocalPlayer;
}

bool GWorld::IsLocalPlayer(int32 player) const
{
    if (player < 0 || player >= kPlayerCount || Players[player].ControllerType != CONTROLLER_HUMAN)
        return false;
    return player == GetLocalPlayer();
}

bool GWorld::IsHumanPlayer(int32 player) const
{
    if (player < 0 || player >= kPlayerCount)
        return false;
    const GPlayer& record = Players[player];
    if (record.ControllerType == CONTROLLER_HUMAN)
        return true;
    GIWorldServices& services = GetWorldServices();
    // In a multiplayer game that is not cooperative, a computer-controlled slot also counts as
    // human while its SlotState is 1.
    return services.HasGameLogic() && services.IsMultiplayer() && !services.IsCooperative() &&
           record.ControllerType == CONTROLLER_COMPUTER && record.SlotState == 1;
}

bool GWorld::AreAllies(int32 a, int32 b) const
{
    if (a < 0 || a >= kPlayerCount || b < 0 || b >= kPlayerCount)
        return false;
    const int32 team = Players[a].Team;
    // Team 0 means no team: such a player is allied only with itself, even if the other one has
    // team 0 too.
    if (team == 0)
        return a == b;
    return Players[b].Team == team;
}

void GWorld::GrantMoney(int32 player, int32 amount)
{
    if (player < 0 || player >= kPlayerCount)
        return;
    GPlayer& record = Players[player];
    // Nearest integer, halves away from zero, kept inside the money's range.
    float scaled = float(amount) * record.IncomeFactor;
    // The cast cuts towards zero, so half is added away from zero first: 25 at a factor of 0.5 is
    // 12.5, becomes 13.0 and gives 13.
    scaled = scaled < 0.0f ? scaled - 0.5f : scaled + 0.5f;
    // 2147483520 is the largest float below 2^31, so the cast cannot overflow. The negated
    // comparison also sends a NaN to the lower limit.
    const int32 rounded = !(scaled > -2147483520.0f) ? -2147483520
                          : scaled >= 2147483520.0f  ? 2147483520
                                                     : int32(scaled);
    if (rounded < 1)
    {
        // A loss skips AddMoney and is booked as given: -30 takes 30 from Money and adds 30 to
        // TotalGiven. Zero changes nothing.
        record.Money += rounded;
        record.TotalGiven -= rounded;
    }
    else
        record.AddMoney(rounded, uint32(player));
}

// Without a team the slot is simply closed. Otherwise the money is split among team mates who take
// part or are computer-controlled, and if there are none the whole team is closed.
void GWorld::ApplyPlayerDeparture(int32 player)
{
    if (player < 0 || player >= kPlayerCount)
        return;
    GPlayer& leaving = Players[player];
    leaving.Participant = 0;
    leaving.SharedControl = 1;
    if (leaving.Team == 0)
    {
        leaving.ControllerType = CONTROLLER_NONE;
        return;
    }
    int32 mates = 0;
    // This test must stay the same as the one in the paying loop below, or the shares would not
    // match the number of mates.
    for (int32 i = 0; i < kPlayerCount; ++i)
        if (i != player && Players[i].Team == leaving.Team &&
            (Players[i].Participant != 0 || Players[i].ControllerType == CONTROLLER_COMPUTER))
            ++mates;
    if (mates == 0)
    {
        for (GPlayer& record : Players)
            if (record.Team == leaving.Team)
                record.ControllerType = CONTROLLER_NONE;
        return;
    }
    // The division drops the remainder, which stays with the leaver: 1000 among 3 mates gives 333
    // each, and 1 is left.
    const int32 share = leaving.Money / mates;
    for (int32 i = 0; i < kPlayerCount; ++i)
        if (i != player && Players[i].Team == leaving.Team &&
            (Players[i].Participant != 0 || Players[i].ControllerType == CONTROLLER_COMPUTER))
            Players[i].AddMoney(share, uint32(i));
    leaving.Money -= share * mates;
    leaving.TotalGiven += share * mates;
}

// Seed × 214013 + 2531011 modulo 2^32; the draw is bits 16..30.
static uint32 NextDraw(int32& seed)
{
    // The step is computed unsigned because it is meant to wrap, and signed overflow would be
    // undefined.
    seed = int32(uint32(seed) * 214013u + 2531011u);
    return (uint32(seed) >> 16) & 0x7FFF;
}

float GWorld::RandomFloat(float range)
{
    return float(NextDraw(RandomSeed)) * range / 32768.0f;
}

float GWorld::RandomFloatSigned(float range)
{
    // Gives -range up to just below range: with a range of 10, a draw of 0 gives -10 and a draw of
    // 16384 gives 0.
    return float(NextDraw(RandomSeed)) * range / 16384.0f - range;
}

uint32 GWorld::Random(uint16 range)
{
    // Scales the 15-bit draw to 0..range - 1: for range 6 the highest draw gives 32767 * 6 >> 15 =
    // 5. The largest product still fits 32 bits, and range 0 gives 0.
    return (NextDraw(RandomSeed) * uint32(range)) >> 15;
}

namespace
{
// The stored fields, in stored order; the older formats leave some out.
enum class GPlayerFormat
{
    V3,
    V4,
    V5,
    V6
};

uint32 RecordBytes(GPlayerFormat format)
{
    switch (format)
    {
    case GPlayerFormat::V3:
        return kPlayerRecordBytes3;
    case GPlayerFormat::V4:
        return kPlayerRecordBytes4;
    case GPlayerFormat::V5:
        return kPlayerRecordBytes5;
    case GPlayerFormat::V6:
        break;
    }
    return kPlayerRecordBytes6;
}

int32 ReadI32(GStream& stream)
{
    return int32(stream.ReadU32());
}

void ReadPlayers(GStream& stream, GPlayer (&players)[kPlayerCount], GPlayerFormat format)
{
    // The chunk is exactly twelve records: anything else is a damaged or
    // foreign chunk and is refused before a player changes.
    const uint32 expected = RecordBytes(format) * uint32(kPlayerCount);
    const int left = stream.GetChunkBytesLeft();
    if (left != int(expected))
        throw GError("Invalid player chunk");
    // Records are read into copies that start from the current players. Fields a format lacks
    // therefore keep their values, and an error halfway leaves the real players unchanged.
    GPlayer read[kPlayerCount];
    for (int32 i = 0; i < kPlayerCount; ++i)
        read[i] = players[i];
    for (GPlayer& p : read)
    {
        p.Colour = ReadI32(stream);
        p.Race = ReadI32(stream);
        p.ControllerType = ReadI32(stream);
        p.Team = ReadI32(stream);
        if (format != GPlayerFormat::V3)
            p.BehaviourLevel = ReadI32(stream);
        if (format == GPlayerFormat::V3 || format == GPlayerFormat::V4)
        {
            // The two oldest formats hold four words here that are dropped to reach Money. Their
            // records end after it, so the loss, kill and total counters and IncomeFactor stay as
            // they were.
            for (int k = 0; k < 4; ++k)
                stream.ReadU32();
            p.Money = ReadI32(stream);
            continue;
        }
        p.InfantryLost = ReadI32(stream);
        p.VehiclesLost = ReadI32(stream);
        p.InfantryKilled = ReadI32(stream);
        p.VehiclesKilled = ReadI32(stream);
        p.Money = ReadI32(stream);
        p.TotalEarned = ReadI32(stream);
        p.TotalSpent = ReadI32(stream);
        p.TotalGiven = ReadI32(stream);
        if (format == GPlayerFormat::V6)
        {
            // The factor multiplies every grant: one that is not a number
            // would make the grant's rounding undefined.
            p.IncomeFactor = stream.ReadFloat();
            if (!std::isfinite(p.IncomeFactor))
                throw GError("Invalid player chunk");
        }
        else
            p.IncomeFactor = 1.0f;
    }
    for (int32 i = 0; i < kPlayerCount; ++i)
        players[i] = read[i];
}
} // namespace

void GWorld::SavePlayers(GStream& stream) const
{
    for (const GPlayer& p : Players)
    {
        // The order must match what ReadPlayers expects for V6, with the factor last. Members not
        // listed, such as StartSlot and TimeStamp, are not saved.
        const int32 fields[] = {p.Colour,         p.Race,         p.ControllerType, p.Team,
                                p.BehaviourLevel, p.InfantryLost, p.VehiclesLost,   p.InfantryKilled,
                                p.VehiclesKilled, p.Money,        p.TotalEarned,    p.TotalSpent,
                                p.TotalGiven};
        for (int32 field : fields)
            stream.WriteU32(uint32(field));
        stream.WriteFloat(p.IncomeFactor);
    }
}

void GWorld::LoadPlayers6(GStream& stream)
{
    ReadPlayers(stream, Players, GPlayerFormat::V6);
}
void GWorld::LoadPlayers5(GStream& stream)
{
    ReadPlayers(stream, Players, GPlayerFormat::V5);
}
void GWorld::LoadPlayers4(GStream& stream)
{
    ReadPlayers(stream, Players, GPlayerFormat::V4);
}
void GWorld::LoadPlayers3(GStream& stream)
{
    ReadPlayers(stream, Players, GPlayerFormat::V3);
}
