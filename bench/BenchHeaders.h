// The headers most benchmark programs include, compiled once per build tree
// and reused by every program (bench/CMakeLists.txt): parsing them was most
// of each program's compile time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/io/Stream.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/render/Viewport.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/Descriptors.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"
