// Unlit geometry: vertex colour, optionally textured and fogged.

#define PLAIN_UNLIT
#define PLAIN_COLOURED
#include "plain.h"
