// Sky box: each face textured, drawn at the far plane (the projection in
// c0-c3 pins the depth). LINEAR_FOG (pixel shader) blends the sky towards
// the fog colour: pixel c0 = (fog r, g, b, 1), c1.x = the share of fog.

#define TEXTURE
#define SKY_BOX
#include "unlit_sm2.hlsl"
