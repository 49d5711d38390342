// Flares: textured, vertex-coloured, unlit; occlusion belongs to the
// flare work.

#define PLAIN_UNLIT
#define PLAIN_TEXTURED
#define PLAIN_COLOURED
#include "plain.h"
