#include "os/winpath.h"
