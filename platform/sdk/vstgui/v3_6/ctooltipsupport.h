// Part of the 3.6 face.
#pragma once

#include "vstgui.h"
