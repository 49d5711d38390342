#include "engine/include/EngineStartParams.h"

#include <type_traits>

// The window fills the record field by field; keep it a plain record.
static_assert(std::is_standard_layout_v<GEngineStartParams>);
