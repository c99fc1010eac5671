// The plug-in entry. Each bundle exports VSTPluginMain (and the older main_macho name) and
// supplies createEffectInstance.
#include "audioeffectx.h"

extern "C" {

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    if (!audioMaster) return nullptr;
    // A host that answers 0 for its version is not one this SDK can talk to.
    if (!audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f)) return nullptr;
    AudioEffect* effect = createEffectInstance(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}

__attribute__((visibility("default"))) AEffect* main_macho(audioMasterCallback audioMaster) {
    return VSTPluginMain(audioMaster);
}

}  // extern "C"
