// Low-detail lit geometry: the plain body.

#include "plain.h"
