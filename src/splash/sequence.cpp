#include "splash/sequence.h"
