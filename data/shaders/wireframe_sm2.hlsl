// Wireframe: the geometry in one colour (vertex c15).

#define PLAIN_UNLIT
#include "plain.h"
