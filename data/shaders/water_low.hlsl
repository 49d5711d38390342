// Low-detail water surface: the plain textured, lit, fogged body.

#define PLAIN_TEXTURED
#include "plain.h"
