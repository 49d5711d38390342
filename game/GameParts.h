#pragma once
// What a process that plays maps installs once, before any map loads: the
// readers of the map's stored search graphs and the map's AI groups (their
// map sections, saved games, updates and the computer players) and the
// units as owners of wire points. The game,
// the headless runner and the tests that drive the game window all start
// through this, so that a game played in one replays in the other.

void InstallGameParts();

// Takes back everything InstallGameParts installed, leaving each service
// to its stand-in as before the first install: a process that drops its
// unit prototypes and engine (a test, or a tool that loads with another
// set) must not have the next map load preload through the old parts.
void RemoveGameParts();
