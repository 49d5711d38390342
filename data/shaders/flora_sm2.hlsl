// Flora on the full shading path: always instanced.

#define INSTANCED_ROWS
#include "flora.h"
