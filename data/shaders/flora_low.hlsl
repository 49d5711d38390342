// Flora on the per-vertex path: instanced with INSTANCING.

#ifdef INSTANCING
#define INSTANCED_ROWS
#endif
#include "flora.h"
