// The factory every shell calls to make the bundle's one plug-in instance. The plug-in supplies
// it; the caller owns the result and destroys it through ArbelOS's virtual destructor.
#pragma once

#include "sulvex/framework/ArbelOS.h"

Arbel::ArbelOS* createArbelInstance(Arbel::ArbelCallback* callback, long unused);
