// The entries of the SarnWyx bundle: the SDK's VSTPluginMain creates the instrument here, and the
// Audio Unit wrapper and its view have their component entries. Every instrument the bundle
// makes gets its editor.
#include "sarn/auwrapper/AUVSTView.h"
#include "sarn/auwrapper/Sarn.h"
#include "sarn/editor/QebEditor.h"
#include "sarn/plugin/VstSynth.h"

namespace {
const bool kEditorFactorySet = (VstSynth::setEditorFactory(&createQebEditor), true);
}

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    (void)kEditorFactorySet;
    return new VstSynth(audioMaster);
}

// The SDK's exported VST entry, and the instrument's second entry under its older name, which
// the bundle keeps to itself: both refuse a host that answers 0 for its version and otherwise
// make the instrument.
extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);
extern "C" AEffect* Main(audioMasterCallback audioMaster);

extern "C" AEffect* Main(audioMasterCallback audioMaster) { return VSTPluginMain(audioMaster); }

extern "C" __attribute__((visibility("default"))) OSStatus SarnEntry(ComponentParameters* params, Sarn* object)
{
    return SarnDispatch(params, object);
}

extern "C" __attribute__((visibility("default"))) OSStatus AUVSTViewEntry(ComponentParameters* params,
                                                                          AUVSTView* object)
{
    return AUVSTViewDispatch(params, object);
}
