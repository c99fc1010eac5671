// The Audio Unit component of SarnWyx as the tests open it, registered once per process.
#pragma once

#include "sarn/auwrapper/Sarn.h"

#include <AudioToolbox/AudioToolboxStandIn.h>
#include <AudioUnit/AudioUnit.h>

inline Component sarnComponent()
{
    static Component component = [] {
        ComponentDescription desc{kAudioUnitType_MusicDevice, FourCharCodeOf("SRWX"), FourCharCodeOf("Mrdl"), 0, 0};
        return RegisterComponentEntry(&desc, reinterpret_cast<ComponentRoutine>(&SarnDispatch), "Meridel Audio: Sarn",
                                      0x00010501);
    }();
    return component;
}
