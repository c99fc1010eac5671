// The controls of the 3.0 face (declared with the rest of the kit).
#pragma once

#include "vstgui.h"
