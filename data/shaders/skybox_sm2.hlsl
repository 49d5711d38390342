// Sky box: textured, unlit.

#define PLAIN_UNLIT
#define PLAIN_TEXTURED
#include "plain.h"
