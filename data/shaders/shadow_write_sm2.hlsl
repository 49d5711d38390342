// Shadow-map writing: the depth of each pixel (z / w) in every channel.

#include "depth_write.h"
