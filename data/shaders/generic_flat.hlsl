// Flat (unlit) geometry: textured and vertex-coloured.

#define PLAIN_UNLIT
#include "plain.h"
