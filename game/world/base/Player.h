#pragma once
// One of the world's twelve players: who controls it, its team and side,
// its money with the totals earned, spent and given away, and the loss and
// kill counts of the end-of-mission screen.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GStream;

constexpr int32 kPlayerCount = 12;

enum GControllerType : int32
{
    CONTROLLER_HUMAN = 0,
    CONTROLLER_COMPUTER = 1,
    CONTROLLER_NONE = 2,
    CONTROLLER_SHARED = 4,
    CONTROLLER_CIVILIAN = 5,
};

struct GPlayer
{
    int32 Colour = 0;
    int32 Race = 0;
    int32 ControllerType = CONTROLLER_NONE;
    // Set for each human participant of a multiplayer game.
    uint8 Participant = 0;
    // Players with the same non-zero team are allies.
    int32 Team = 0;
    int32 BehaviourLevel = 5;
    uint8 SecondFlag = 0;
    int32 Word1 = 0;
    int32 StartSlot = 0;
    // Kept by the game logic's order status.
    int32 OrderWords[4] = {};
    // 0 not taking part, 1 playing, 2 over for the player, 3 failed.
    int32 SlotState = 0;
    int32 ResultCode = 0;
    // Milliseconds of the core's timer.
    int32 TimeStamp = 0;
    int32 Word2 = 0;
    int32 Money = 0;
    int32 TotalEarned = 0;
    int32 TotalSpent = 0;
    int32 TotalGiven = 0;
    int32 InfantryLost = 0;
    int32 VehiclesLost = 0;
    int32 InfantryKilled = 0;
    int32 VehiclesKilled = 0;
    int32 HeroUnit = -1;
    GBaseString<char> LogicStrings[2];
    int32 Words3[2] = {};
    GArray<GArray<GBaseString<char>>> StringLists;
    int32 Word4 = 0;
    float IncomeFactor = 1.0f;
    // Allies may select and command this player's units.
    uint8 SharedControl = 0;
    // 1 lets the player's heroes grant buy options. Nothing in the game
    // changes it, so it is in no stored record.
    int32 PurchaseMode = 1;
    GBaseString<char16_t> Name;

    // The start values of player number for a world created at timeMs.
    void Reset(int32 number, int32 timeMs);

    // Money -= amount, logging "Money negative!!!" below zero.
    void SpendMoney(uint32 amount);
    // Money and TotalEarned += amount; a positive amount of a player below
    // 12 also stamps the game logic's income time (and plays the money
    // sound for the local player).
    void AddMoney(int32 amount, uint32 player);
};

// The stored player records: every field 4 bytes, little-endian.
constexpr uint32 kPlayerRecordBytes6 = 56;
constexpr uint32 kPlayerRecordBytes5 = 52;
constexpr uint32 kPlayerRecordBytes4 = 40;
constexpr uint32 kPlayerRecordBytes3 = 36;
