#pragma once
// The physics facade moved to varn/physics; this name stays for the units
// that still include it from here.
#include "varn/physics/Physics.h"
