#pragma once
// A soldier with two firearms for the weapon change's tests: our ranger with
// a second rifle of our rifle's model (our own soldiers carry one firearm).

constexpr const char* kTwoRiflesUnit = "units/test/Two Rifles.unit";
constexpr const char* kTwoRiflesUnitText =
    "{ unitfilename InheritFrom = \"units/QZR - Infantry/Ranger.unit\";\n"
    "  struct GPUnit* UnitClass = GPInfantryUnit { struct GPGunner*[] Gunners = 3 { {}, {}, {\n"
    "    modelfilename ModelName = \"models/units/rifle.4dp\"; float_m GunnerHeight = 1.4;\n"
    "    enum GGunnerType GunnerType = GUNNERTYPE_DEFAULT; enum GWeaponType WeaponType = WEAPONTYPE_BULLET;\n"
    "    float_m MaxRange = 30; int Ammo = 20; bool DirectDamage = true; float Damage = 8; } }; }; }\n";
