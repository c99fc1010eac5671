// The Audio Toolbox framework (the parts the plug-ins use).
#pragma once

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnit.h>
