// Lit geometry, one light per pass. Shadows, underwater terms, cloud
// shadows, specular, normal and self-illumination maps, parcel fade and the
// unit pass belong to the material passes that own them; every variant
// draws the plain body.

#include "plain.h"
