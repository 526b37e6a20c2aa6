#include "splash/draw.h"
