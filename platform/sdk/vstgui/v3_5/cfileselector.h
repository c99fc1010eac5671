// Part of the 3.5 face.
#pragma once

#include "vstgui.h"
