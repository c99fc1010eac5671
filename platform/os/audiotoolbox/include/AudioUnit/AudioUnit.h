// The Audio Unit framework.
#pragma once

#include <AudioUnit/AUComponent.h>
#include <AudioUnit/AudioUnitProperties.h>
#include <AudioUnit/AudioUnitCarbonView.h>
#include <AudioUnit/MusicDevice.h>
