// Distance pass: the depth of each pixel, as shadow-map writing stores it.

#include "depth_write.h"
