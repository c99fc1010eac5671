// The Sulvex instance behind a plug-in that hostlib loaded from the bundle, through either shell.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include "host/au/AuPlugin.h"
#include "host/lib/Plugin.h"
#include "host/vst2/Vst2Plugin.h"
#include "sulvex/framework/ArbelAU.h"
#include "sulvex/framework/ArbelOS.h"
#include "sulvex/framework/ArbelVST.h"

namespace sulvex_test {

inline Arbel::ArbelOS* instanceBehind(host::Plugin& plugin) {
    if (auto* vst = dynamic_cast<host::vst2::Vst2Plugin*>(&plugin))
        return static_cast<Arbel::ArbelVST*>(static_cast<AudioEffect*>(vst->effect()->object))->getInstance();
    if (auto* au = dynamic_cast<host::au::AuPlugin*>(&plugin))
        return static_cast<Arbel::ArbelAU*>(GetComponentInstanceStorage(au->unit()))->getInstance();
    return nullptr;
}

}  // namespace sulvex_test
