#pragma once
// The command codes of a command frame and the bits of an order's target
// byte. A frame is a u32 checksum, commands, and a 0 ending it.

#include "game/units/unit/UnitTypes.h"
#include "platform/Types.h"

enum GCommandCode : uint8
{
    kCmdEnd = 0,
    kCmdOrder = 1,
    kCmdSelect = 2,
    kCmdDeselect = 3,
    kCmdDirectControl = 4,
    kCmdDirectInput = 5,
    kCmdReinforcements = 6,
    kCmdBuyUnit = 7,
    kCmdBuyHero = 8,
    kCmdSupport = 9,
    kCmdEquipment = 10,
    kCmdLearnSkill = 11,
    kCmdLatency = 12,
    kCmdFormation = 13,
    kCmdUnitOption = 14,
    kCmdPhase1Done = 15,
    kCmdPhase2Done = 16,
    kCmdMinimapSignal = 17,
    kCmdShareVision = 18,
};

// Target byte: the target type in bits 0-3, then three flags.
constexpr uint8 kTargetNone = 0;
constexpr uint8 kTargetUnit = 1;
constexpr uint8 kTargetPoint = 2;
constexpr uint8 kTargetPointDir = 3;
constexpr uint8 kTargetDir = 4;
constexpr uint8 kTargetTypeMask = 0x0F;
constexpr uint8 kTargetBackward = 0x10;
constexpr uint8 kTargetGunner = 0x20;
constexpr uint8 kTargetQueue = 0x40;

// The end of a unit list.
constexpr uint16 kUnitListEnd = 0xFFFF;

// The gunner type of the HUD's weapon commands 24 (hand grenade) to 35
// (tank mine), which the unit options of command 14 share; -1 for others.
inline int32 WeaponCommandGunnerType(int32 code)
{
    static constexpr int32 kTypes[] = {
        GUNNERTYPE_HAND_GRENADE, GUNNERTYPE_AT_MISSILE,  GUNNERTYPE_AA_MISSILE, GUNNERTYPE_HEAVY_MACHINE_GUN,
        GUNNERTYPE_GRENADE_LAUNCHER, GUNNERTYPE_C4,     GUNNERTYPE_THERMITE,   GUNNERTYPE_BOMB,
        GUNNERTYPE_GAS_GRENADE,  GUNNERTYPE_MOLOTOV,     GUNNERTYPE_MORTAR,     GUNNERTYPE_TANKMINE,
    };
    return code >= 24 && code <= 35 ? kTypes[code - 24] : -1;
}
