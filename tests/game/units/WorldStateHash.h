#pragma once
// A fingerprint of the world's simulation state for determinism tests: the
// unit heap's slots, each live unit's prototype, position, heading and hit
// points as bits, its player, its movement fields and drivers' records,
// and the generator's seed; then each unit's saved records (the unit, its
// orders, gunners and animation controller) as their reflection text. Two
// runs that should agree give the same value; any drift in one bit shows.

#include <bit>
#include <cstring>

#include "core/base/MD5.h"
#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Gunner.h"
#include "game/units/drivers/ProjectileDriver.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/world/base/World.h"

// Without records only the fixed fields and the drivers are hashed: a test
// that hashes a large crowd every frame can take the records now and then.
inline uint64 WorldStateHash(const GWorld& world, bool records = true)
{
    GMD5Context context;
    MD5Init(&context);
    auto add = [&](uint32 value)
    {
        uint8 bytes[4] = {uint8(value), uint8(value >> 8), uint8(value >> 16), uint8(value >> 24)};
        MD5Update(&context, bytes, 4);
    };
    auto addFloat = [&](float value) { add(std::bit_cast<uint32>(value)); };
    add(uint32(world.GetRandomSeed()));
    add(uint32(world.UnitHeap.GetCount()));
    for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
    {
        const GUnit* unit = world.GetUnit(i);
        add(unit != nullptr ? 1u : 0u);
        if (unit == nullptr)
            continue;
        const char* file = unit->GetPrototype()->FileName.CStr();
        const int length = file != nullptr ? int(std::strlen(file)) : 0;
        add(uint32(length));
        MD5Update(&context, reinterpret_cast<const uint8*>(file != nullptr ? file : ""), length);
        addFloat(unit->Pos.x);
        addFloat(unit->Pos.y);
        addFloat(unit->Pos.z);
        addFloat(unit->Dir);
        addFloat(unit->HP);
        add(uint32(unit->Player));

        if (records)
        {
            GStreamBuffer text;
            auto record = [&](const GRTTITypeDesc* descriptor, const void* object)
            {
                add(object != nullptr ? 1u : 0u);
                if (object != nullptr)
                    GRTTI::WriteVariablesAsText(&text, descriptor, object, nullptr);
            };
            record(unit->GetSavedRecordType(), unit);
            for (const GTarget* order : {unit->PrimaryTarget, unit->InterruptedMoveTarget,
                                         unit->CurrentTarget, unit->NextCurrentTarget})
                record(&GRTTIClassInfo<GTarget>::Desc, order);
            for (const GTarget* order : unit->OrderQueue)
                record(&GRTTIClassInfo<GTarget>::Desc, order);
            for (const GGunner* gunner : unit->GetGunners())
                record(&GRTTIClassInfo<GGunner>::Desc, gunner);
            const GUnitAnimation* animation = unit->GetAnimation();
            record(animation != nullptr ? animation->GetSavedRecordType() : nullptr, animation);
            // Containers' and vehicles' own records.
            const auto* container = dynamic_cast<const GContainerUnit*>(unit);
            record(&GRTTIClassInfo<GContainerUnit>::Desc, container);
            record(&GRTTIClassInfo<GVehicleUnit>::Desc, dynamic_cast<const GVehicleUnit*>(unit));
            record(&GRTTIClassInfo<GBuildingUnit>::Desc, dynamic_cast<const GBuildingUnit*>(unit));
            GArray<uint8> bytes;
            bytes.Resize(int32(text.GetSize()));
            text.Seek(0, 0);
            if (text.GetSize() != 0)
                text.Read(bytes.GetData(), text.GetSize());
            add(text.GetSize());
            MD5Update(&context, bytes.GetData(), bytes.GetCount());
        }
        addFloat(unit->Speed.x);
        addFloat(unit->Speed.z);
        addFloat(unit->MoveSpeed);
        addFloat(unit->TurnSpeed);
        add(uint32(unit->SpeedGear));
        add(uint32(unit->TurnGear));
        add(uint32(unit->StrafeGear));
        for (const GDriver* driver : unit->Drivers)
            if (driver != nullptr)
                driver->AddToHash(context);
        // A projectile's flight state.
        for (const GDriver* driver : unit->Drivers)
            if (const auto* flying = dynamic_cast<const GProjectileDriver*>(driver))
            {
                GStreamBuffer text;
                GRTTI::WriteVariablesAsText(&text, &GRTTIClassInfo<GProjectileFlight>::Desc, &flying->Flight, nullptr);
                GArray<uint8> bytes;
                bytes.Resize(int32(text.GetSize()));
                text.Seek(0, 0);
                if (text.GetSize() != 0)
                    text.Read(bytes.GetData(), text.GetSize());
                MD5Update(&context, bytes.GetData(), bytes.GetCount());
            }
    }
    return MD5::DigestKey64(&context);
}
