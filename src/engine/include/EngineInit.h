#pragma once
// Bringing the engine, the 2D layout and the sound system up when the
// game's window is created, and down when it is destroyed.

#include "engine/include/EngineStartParams.h"

class GISoundSys;

namespace EngineInit
{
// Registers the handle kinds (once per process), creates and initialises
// the engine, takes its layout and starts the sound system unless disabled.
// Every failure of the engine's start stops the program with its message;
// a sound system that cannot start is dropped and the game runs silent.
// Writes the desktop display size into params.
void CreateEngine(GEngineStartParams& params);
// Releases the layout reference, the engine and the sound system (each only
// when set); safe when nothing was created.
void DestroyEngine();
// Registers the engine's 21 handle kinds with the core's registry; later
// calls do nothing.
void RegisterHandleKinds();

// The fatal message for a result code of GEngine::Initialize (1-7); null
// for other codes.
const char* StartupFailureMessage(int code);

// The sound system, null between the two calls (and when it did not start).
// The engine and the layout are GEngine::GetCurrent and GLayout::GetCurrent.
GISoundSys* GetSoundSys();
} // namespace EngineInit

