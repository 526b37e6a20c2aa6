#include "resources/resource_dll.h"
