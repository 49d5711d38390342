// Water surface: the plain textured, lit, fogged body; reflection,
// refraction and waves belong to the water material's work.

#define PLAIN_TEXTURED
#include "plain.h"
