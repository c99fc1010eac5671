// The VST 2 entry of the SarnWyx bundle: the SDK's VSTPluginMain creates the instrument here.
#include "sarn/plugin/VstSynth.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) { return new VstSynth(audioMaster); }

#include "sarn/auwrapper/Sarn.h"

extern "C" __attribute__((visibility("default"))) OSStatus SarnEntry(ComponentParameters* params, Sarn* object)
{
    return SarnDispatch(params, object);
}
