#include "splash/surface.h"
