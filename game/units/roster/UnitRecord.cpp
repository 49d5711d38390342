// The reflection records of the live unit and its orders: their member
// names are the keys of the unit's saved state, in saved order.
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRecordTypes.h"

// GUnit's record names GunnerChangeState as a single member, so what that state consists of is
// spelled out here. A field added to the struct stays out of the record until it gets a line of
// its own.
G_RTTI_DESCRIBE(GGunnerChangeState)
{
    G_RTTI_MEMBER(OldMainGunner);
    G_RTTI_MEMBER(NeededMainGunner);
    G_RTTI_MEMBER(IsChanging);
    G_RTTI_MEMBER(ChangeCounter);
    G_RTTI_MEMBER(ModelChangeTime);
}

// A change of state is spread over several of these fields: the states involved, the flags and the
// counter with its phase. They belong together, since a unit caught in the middle of a change
// cannot be described by ActiveState alone.
G_RTTI_DESCRIBE(GUnitStateProperties)
{
    G_RTTI_MEMBER(ActiveState);
    G_RTTI_MEMBER(OldState);
    G_RTTI_MEMBER(NeededState);
    G_RTTI_MEMBER(BackupState);
    G_RTTI_MEMBER(StateChanging);
    G_RTTI_MEMBER(StartStateChanging);
    G_RTTI_MEMBER(StateChangeCounter);
    G_RTTI_MEMBER(StateChangePhase);
    G_RTTI_MEMBER(GunMountAngle);
    G_RTTI_MEMBER(BearerHeight);
}

// Each text is written out beside its enumerator and not derived from it. Renaming an enumerator
// in code can therefore leave the text, and whatever relies on it, unchanged.
G_RTTI_DESCRIBE_ENUM(GAIGroupNote)
{
    G_RTTI_VALUE(AIN_NONE, "none");
    G_RTTI_VALUE(AIN_FIGHTER_EXCEPTION, "fighter exception");
}

// The texts leave out the word ONLY of the identifiers, so one cannot be rebuilt from the other by
// changing case and underscores.
G_RTTI_DESCRIBE_ENUM(GHybridPositionStateType)
{
    G_RTTI_VALUE(HPS_NO_HYBRID_POSITION, "no hybrid position");
    G_RTTI_VALUE(HPS_ONLY_PARTIALLYACTIVE_DRIVER, "partially active driver");
    G_RTTI_VALUE(HPS_ONLY_PARTIALLYACTIVE_GUNNER, "partially active gunner");
}

// An enumerator added to the type needs its own line here, or it has no text in this description.
G_RTTI_DESCRIBE_ENUM(GCivilState)
{
    G_RTTI_VALUE(CIVILSTATE_WAITING, "waiting");
    G_RTTI_VALUE(CIVILSTATE_WALKING_TO_POINT, "walking to point");
    G_RTTI_VALUE(CIVILSTATE_WALKING_TO_ESCAPE, "walking to escape");
    G_RTTI_VALUE(CIVILSTATE_RUNNING_TO_ESCAPE, "running to escape");
}

G_RTTI_DESCRIBE_ENUM(GMoveEffectType)
{
    G_RTTI_VALUE(MOVE_EFFECT_TYPE_NONE, "none");
    G_RTTI_VALUE(MOVE_EFFECT_TYPE_GROUND, "ground");
    G_RTTI_VALUE(MOVE_EFFECT_TYPE_WATER, "water");
}

// Spelling differs between the enums: this one writes "hold move", while the attack task in
// GTargetTask writes "attack holdmove".
G_RTTI_DESCRIBE_ENUM(GBehavior)
{
    G_RTTI_VALUE(UNIT_BEHAVIOR_FREEMOVE, "free move");
    G_RTTI_VALUE(UNIT_BEHAVIOR_HOLDMOVE, "hold move");
    G_RTTI_VALUE(UNIT_BEHAVIOR_GUARD, "guard");
    G_RTTI_VALUE(UNIT_BEHAVIOR_PARTISAN, "partisan");
    G_RTTI_VALUE(UNIT_BEHAVIOR_FANATIC, "fanatic");
}

// Lines name their enumerators, so their order here does not set the numeric values. Those come
// from the enum's own definition.
G_RTTI_DESCRIBE_ENUM(GTargetType)
{
    G_RTTI_VALUE(TARGET_TYPE_FORCE_DWORD, "force dword");
    G_RTTI_VALUE(TARGET_TYPE_NONE, "none");
    G_RTTI_VALUE(TARGET_TYPE_UNIT, "unit");
    G_RTTI_VALUE(TARGET_TYPE_POINT, "point");
    G_RTTI_VALUE(TARGET_TYPE_POINT_AND_DIR, "point and dir");
    G_RTTI_VALUE(TARGET_TYPE_DIR, "dir");
}

G_RTTI_DESCRIBE_ENUM(GTargetRange)
{
    G_RTTI_VALUE(TARGET_RANGE_OK, "ok");
    G_RTTI_VALUE(TARGET_RANGE_TOOFAR, "too far");
    G_RTTI_VALUE(TARGET_RANGE_TOOCLOSE, "too close");
}

// Several texts begin with another whole text: "move" starts "move priority" and "move up",
// "attack" starts "attack move", and "patrol" starts "patrol wait". Any comparison has to take the
// full text, not a prefix.
G_RTTI_DESCRIBE_ENUM(GTargetTask)
{
    G_RTTI_VALUE(TARGET_TASK_UNSPECIFIED, "unspecified");
    G_RTTI_VALUE(TARGET_TASK_DEFAULT, "default");
    G_RTTI_VALUE(TARGET_TASK_MOVE, "move");
    G_RTTI_VALUE(TARGET_TASK_MOVE_PRIORITY, "move priority");
    G_RTTI_VALUE(TARGET_TASK_STOP, "stop");
    G_RTTI_VALUE(TARGET_TASK_ATTACK, "attack");
    G_RTTI_VALUE(TARGET_TASK_ATTACK_HOLDMOVE, "attack holdmove");
    G_RTTI_VALUE(TARGET_TASK_ATTACK_MOVE, "attack move");
    G_RTTI_VALUE(TARGET_TASK_ASSAULT_BUILDING, "assault building");
    G_RTTI_VALUE(TARGET_TASK_DETONATE_C4, "detonate c4");
    G_RTTI_VALUE(TARGET_TASK_MEDIC, "medic");
    G_RTTI_VALUE(TARGET_TASK_SUPPLY, "supply");
    G_RTTI_VALUE(TARGET_TASK_REPAIR, "repair");
    G_RTTI_VALUE(TARGET_TASK_AMMO, "ammo");
    G_RTTI_VALUE(TARGET_TASK_DEACTIVATE, "deactivate");
    G_RTTI_VALUE(TARGET_TASK_DEPLOYMINE, "deploymine");
    G_RTTI_VALUE(TARGET_TASK_GO_ABOARD, "go aboard");
    G_RTTI_VALUE(TARGET_TASK_MOVE_TO_COVER, "move to cover");
    G_RTTI_VALUE(TARGET_TASK_PICKUP_EQUIPMENT, "pickup equipment");
    G_RTTI_VALUE(TARGET_TASK_PICKUP_SUPPLYBOX, "pickup supplybox");
    // The four unload orders are separate tasks, not one task with a parameter, so code that
    // handles unloading has to consider each of them.
    G_RTTI_VALUE(TARGET_TASK_UNLOAD, "unload");
    G_RTTI_VALUE(TARGET_TASK_UNLOAD_AND_SELECT, "unload and select");
    G_RTTI_VALUE(TARGET_TASK_UNLOAD_ALL, "unload all");
    G_RTTI_VALUE(TARGET_TASK_UNLOAD_PASSENGERS, "unload passengers");
    G_RTTI_VALUE(TARGET_TASK_DROP_GEAR, "drop gear");
    G_RTTI_VALUE(TARGET_TASK_TAKEOFF, "takeoff");
    G_RTTI_VALUE(TARGET_TASK_LAND, "land");
    G_RTTI_VALUE(TARGET_TASK_ATSTRIKE, "atstrike");
    G_RTTI_VALUE(TARGET_TASK_DIE, "die");
    G_RTTI_VALUE(TARGET_TASK_BOOMDIE, "boomdie");
    G_RTTI_VALUE(TARGET_TASK_DISAPPEAR, "disappear");
    G_RTTI_VALUE(TARGET_TASK_CHANGE_BEHAVIOR, "change behavior");
    G_RTTI_VALUE(TARGET_TASK_CHANGE_UNITSTATE, "change unitstate");
    G_RTTI_VALUE(TARGET_TASK_HIDE_OUTERGUNNERS, "hide outergunners");
    G_RTTI_VALUE(TARGET_TASK_UNHIDE_OUTERGUNNERS, "unhide outergunners");
    // On and off are two tasks, as are hiding and unhiding the outer gunners above, so the task
    // alone carries the wanted setting.
    G_RTTI_VALUE(TARGET_TASK_HOLDFIRE_ON, "holdfire on");
    G_RTTI_VALUE(TARGET_TASK_HOLDFIRE_OFF, "holdfire off");
    G_RTTI_VALUE(TARGET_TASK_SWAP_EQUIPMENT, "swap equipment");
    G_RTTI_VALUE(TARGET_TASK_EQUIP_UNIT, "equip unit");
    G_RTTI_VALUE(TARGET_TASK_EXECUTE_MODDING, "execute modding");
    G_RTTI_VALUE(TARGET_TASK_CAST_SMOKE, "cast smoke");
    G_RTTI_VALUE(TARGET_TASK_EXITRECON, "exitrecon");
    G_RTTI_VALUE(TARGET_TASK_ACTIVATE_MILITIA, "activate militia");
    G_RTTI_VALUE(TARGET_TASK_DOCK, "dock");
    G_RTTI_VALUE(TARGET_TASK_RESTRICT, "restrict");
    G_RTTI_VALUE(TARGET_TASK_MOVE_UP, "move up");
    G_RTTI_VALUE(TARGET_TASK_MOVE_DOWN, "move down");
    G_RTTI_VALUE(TARGET_TASK_PATROL, "patrol");
    G_RTTI_VALUE(TARGET_TASK_PATROL_WAIT, "patrol wait");
    G_RTTI_VALUE(TARGET_TASK_MOVEOUT_FROM_GAS, "moveout from gas");
}

// One flat record serves every kind of order. The unit indices, point and direction are listed
// whatever Type says, so a reader must look at Type before relying on any of them.
G_RTTI_DESCRIBE(GTarget)
{
    G_RTTI_MEMBER(Type);
    G_RTTI_MEMBER(UnitIdx);
    G_RTTI_MEMBER(SubUnitIdx);
    G_RTTI_MEMBER(Point);
    G_RTTI_MEMBER(Dir);
    G_RTTI_MEMBER(TargetRange);
    G_RTTI_MEMBER(Task);
    G_RTTI_MEMBER(GunnerType);
    G_RTTI_MEMBER(Behavior);
    G_RTTI_MEMBER(MoveBackward);
    G_RTTI_MEMBER(PathIdx);
    G_RTTI_MEMBER(PathNodeIdx);
    G_RTTI_MEMBER(NewMainGunner);
    G_RTTI_MEMBER(UnitState);
    G_RTTI_MEMBER(MainAttackerGunner);
    G_RTTI_MEMBER(BestPositionIdx);
    G_RTTI_MEMBER(BestStoredUnitIdx);
    G_RTTI_MEMBER(GivenBySupplyUnit);
    G_RTTI_MEMBER(StringParam);
    G_RTTI_MEMBER(PatrolTime);
    G_RTTI_MEMBER(Counter);
    // The point and its flag go together: the coordinates alone do not tell whether they are in
    // use.
    G_RTTI_MEMBER(AlternativePoint);
    G_RTTI_MEMBER(UseAlternativePoint);
    G_RTTI_MEMBER(MouseTarget);
}

// Not every field of a live unit is listed. Model, Prototype, CollisionRadius and ClientSelection,
// which picking reads, are absent, so this record by itself does not describe a complete unit.
// When a field is added to GUnit, decide whether later frames depend on its earlier value; if so,
// it needs a line here.
G_RTTI_DESCRIBE(GUnit)
{
    G_RTTI_MEMBER(CanMoveOn_VB_TERRAIN_EDGE_Flag);
    G_RTTI_MEMBER(ShowAmmo);
    G_RTTI_MEMBER(LastSpeechVoice);
    G_RTTI_MEMBER(LastSpeechFrame);
    G_RTTI_MEMBER(NextIdleSpeechFrame);
    G_RTTI_MEMBER(ActiveDriver);
    G_RTTI_MEMBER(LastActiveDriver);
    G_RTTI_MEMBER(DeceleraterDriver);
    G_RTTI_MEMBER(MainGunner);
    G_RTTI_MEMBER(GunnerChangeState);
    G_RTTI_MEMBER(SmokeGrenadeCount);
    G_RTTI_MEMBER(SmokeAutoCast);
    G_RTTI_MEMBER(LastSmokerFrame);
    G_RTTI_MEMBER(IsInSmoke);
    G_RTTI_MEMBER(UnderService);
    G_RTTI_MEMBER(OrderedUnit);
    G_RTTI_MEMBER(LastAttackedFrame);
    G_RTTI_MEMBER(LastAttackerUnitIdx);
    G_RTTI_MEMBER(LastAttackedNotificationFrame);
    G_RTTI_MEMBER(LastAttackedFrameForAI);
    G_RTTI_MEMBER(LastScriptAttackFrame);
    // The level 4 floor for heroes is applied in GWUnit::InitializeInternal, to the description
    // and before creation. Nothing in this record applies it again.
    G_RTTI_MEMBER(XP);
    G_RTTI_MEMBER(HPBufferForHealingXP);
    G_RTTI_MEMBER(HPBalanceForHealingXP);
    G_RTTI_MEMBER(WorldIdx);
    // Links to other units are kept as indices that GWorld::GetUnit resolves. They mean the same
    // unit only while that unit sits at the same index, so units must come back in the slots they
    // had.
    G_RTTI_MEMBER(OwnerUnitIdx);
    G_RTTI_MEMBER(CoverUnitIdx);
    G_RTTI_MEMBER(OwnerSupplyUnitIdx);
    G_RTTI_MEMBER(PlatformBuildingIdx);
    G_RTTI_MEMBER(BarrierIdx);
    G_RTTI_MEMBER(EnableSearchCover);
    G_RTTI_MEMBER(AIGroup);
    G_RTTI_MEMBER(AIGroupNote);
    G_RTTI_MEMBER(LastRefreshFrame);
    G_RTTI_MEMBER(Yrel);
    // The position is listed with its two Last values, and the direction below follows the same
    // pattern. Code that places a unit anew has to consider all three, not just the first.
    G_RTTI_MEMBER(Pos);
    G_RTTI_MEMBER(LastPos);
    G_RTTI_MEMBER(PreLastPos);
    G_RTTI_MEMBER(Dir);
    G_RTTI_MEMBER(LastDir);
    G_RTTI_MEMBER(PreLastDir);
    G_RTTI_MEMBER(Speed);
    G_RTTI_MEMBER(MoveSpeed);
    G_RTTI_MEMBER(MoveBackward);
    G_RTTI_MEMBER(TurnSpeed);
    G_RTTI_MEMBER(WheelTurnAngle);
    G_RTTI_MEMBER(SpeedGear);
    G_RTTI_MEMBER(TurnGear);
    G_RTTI_MEMBER(StrafeGear);
    G_RTTI_MEMBER(Direct_Control_Forward);
    G_RTTI_MEMBER(Direct_Control_Turn);
    G_RTTI_MEMBER(Direct_Control_Strafe);
    G_RTTI_MEMBER(InTheAir);
    G_RTTI_MEMBER(InsidePlayableArea);
    G_RTTI_MEMBER(MovementMask);
    G_RTTI_MEMBER(UnitStateProperties);
    G_RTTI_MEMBER(StandUpAfterFord);
    G_RTTI_MEMBER(MoveState);
    // Other code tests this index against 0 and kPlayerCount before using it, so it may lie
    // outside the player range and must not be taken as a valid array index.
    G_RTTI_MEMBER(Player);
    G_RTTI_MEMBER(Color);
    G_RTTI_MEMBER(LastControllingPlayer);
    // This selection belongs to the record; ClientSelection, which mouse picking, the selection
    // counts and GetDisplayName read, does not.
    G_RTTI_MEMBER(SyncedSelection);
    G_RTTI_MEMBER(GroupID);
    G_RTTI_MEMBER(Abandoned);
    G_RTTI_MEMBER(Invulnerable);
    G_RTTI_MEMBER(Selectable);
    G_RTTI_MEMBER(ShootableSpecial);
    G_RTTI_MEMBER(HP);
    G_RTTI_MEMBER(OwnedGear);
    G_RTTI_MEMBER(LastOwnedGear);
    // Names the carried item as a unit of its own, which BuildName looks up for the bracketed
    // suffix. OwnedGear above is a separate entry, so the two have to be kept in step by the code
    // that changes them.
    G_RTTI_MEMBER(EquipmentUnitIdx);
    G_RTTI_MEMBER(PassiveEquipments);
    // Dying, dead and wreck are independent flags. The record lists them one by one and does not
    // check that they agree.
    G_RTTI_MEMBER(Dying);
    G_RTTI_MEMBER(Dead);
    G_RTTI_MEMBER(IsWreck);
    G_RTTI_MEMBER(IsTemporaryWreck);
    G_RTTI_MEMBER(NonUsable);
    G_RTTI_MEMBER(DyingCounter);
    G_RTTI_MEMBER(UnitDiedEventStarted);
    G_RTTI_MEMBER(DiedByBoom);
    G_RTTI_MEMBER(DiedByFire);
    G_RTTI_MEMBER(KillerInflictorPoint);
    G_RTTI_MEMBER(KillerWeaponType);
    G_RTTI_MEMBER(ShootingCounter);
    G_RTTI_MEMBER(C4ProjectileIdx);
    G_RTTI_MEMBER(PatrolWaitingCounter);
    G_RTTI_MEMBER(StartCustomAnimation);
    // Hidden and Selectable both enter into GWUnit::IsPickable: a hidden unit cannot be picked
    // even when it is selectable.
    G_RTTI_MEMBER(Hidden);
    G_RTTI_MEMBER(HiddenModelVisible);
    G_RTTI_MEMBER(Stored);
    G_RTTI_MEMBER(HybridPositionState);
    G_RTTI_MEMBER(Cloaked);
    G_RTTI_MEMBER(IsRelaxing);
    G_RTTI_MEMBER(UnloadAtCriticalDamage);
    G_RTTI_MEMBER(HasCrewInside);
    G_RTTI_MEMBER(CivilState);
    G_RTTI_MEMBER(CivilWaitingCounter);
    G_RTTI_MEMBER(VehiclePerception);
    G_RTTI_MEMBER(AirPerception);
    G_RTTI_MEMBER(ScriptID);
    G_RTTI_MEMBER(NearUnits);
    G_RTTI_MEMBER(CalcAI);
    G_RTTI_MEMBER(AI_Disabled);
    G_RTTI_MEMBER(AI_DisabledFromScript);
    G_RTTI_MEMBER(LandingState);
    G_RTTI_MEMBER(AttackLastSoundFrame);
    G_RTTI_MEMBER(IsAttacked);
    G_RTTI_MEMBER(HasShooted);
    G_RTTI_MEMBER(NumOfAttachedMolotovs);
    G_RTTI_MEMBER(OuterGunnersHiddenBeforeMolotov);
    G_RTTI_MEMBER(MolotovAttackCounter);
    G_RTTI_MEMBER(EnableShotEffects);
    // GTarget has a member of the same name, as it has for Dir and MoveBackward. The one here is
    // the unit's own, the other belongs to a single order.
    G_RTTI_MEMBER(Behavior);
    G_RTTI_MEMBER(HoldFire);
    G_RTTI_MEMBER(ShootAtInvulnerableEnemies);
    G_RTTI_MEMBER(MovementGroup);
    G_RTTI_MEMBER(FormationType);
    G_RTTI_MEMBER(SendGroup);
    G_RTTI_MEMBER(SubStateString);
    G_RTTI_MEMBER(MadeNoise);
    G_RTTI_MEMBER(MadeNoiseForRadars);
    G_RTTI_MEMBER(LastHeardFrame);
    G_RTTI_MEMBER(LastSpottedByRadarFrame);
    G_RTTI_MEMBER(SeenByPlayer);
    G_RTTI_MEMBER(SeemsToBeCivilByPlayer);
    G_RTTI_MEMBER(EnableUnload);
    G_RTTI_MEMBER(RollingFromFerry);
    G_RTTI_MEMBER(RollingToFerry);
    G_RTTI_MEMBER(Cargo);
    G_RTTI_MEMBER(HasStuffToRepair);
    G_RTTI_MEMBER(HasAmmoToLoad);
    G_RTTI_MEMBER(CarriedCargo);
    G_RTTI_MEMBER(ForcedRepMod);
    G_RTTI_MEMBER(ChangeUnitStateDelay);
    G_RTTI_MEMBER(IsGuardPosLeft);
    G_RTTI_MEMBER(GuardPos);
    G_RTTI_MEMBER(NeedNewRouteInThisFrame);
    G_RTTI_MEMBER(MoveEffectType);
    G_RTTI_MEMBER(DangerFactors);
    G_RTTI_MEMBER(CollisionNodeIdx);
    // A deployed command vehicle's and a repair load's factors carry into
    // the next frame, so a loaded game must have them.
    G_RTTI_MEMBER(ReceivedLeaderFactors);
    G_RTTI_MEMBER(LeaderHeroIdx);
    // A loaded unit must not run its first refresh again: the movement mask
    // it builds depends on the sectors switched on at that moment, which
    // may not be those of the unit's real first frame.
    G_RTTI_MEMBER(FirstRefreshPending);
}
