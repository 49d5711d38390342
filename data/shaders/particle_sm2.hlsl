// Particles: textured, vertex-coloured, unlit, fogged; sprite shapes
// and volumetric fading belong to the particle work.

#define PLAIN_UNLIT
#define PLAIN_TEXTURED
#define PLAIN_COLOURED
#include "plain.h"
