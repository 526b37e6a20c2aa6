#include "os/host.h"
