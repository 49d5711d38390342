// Flora: the plain textured, lit, fogged body; wind and fading belong
// to the flora work.

#define PLAIN_TEXTURED
#include "plain.h"
