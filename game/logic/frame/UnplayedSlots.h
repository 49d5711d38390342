#pragma once
// A multiplayer map started on one machine as a scenario: the sides that
// its player records mark human but nobody takes are played by computer
// players, as a skirmish's computer slots are.

class GGameLogic;
class GWorld;

// Once, as the logic of a game without a multiplayer set-up starts: each
// such player of slots 0-6 becomes a computer player, initialised at once.
void TakeUnplayedHumanSlots(GGameLogic& logic, GWorld& world);
