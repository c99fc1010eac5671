// The exported component entry of the Pravex1Demo bundle: open creates an OSTDIG::CVSTEffect,
// close deletes it, every other selector goes to the music-device dispatch. Every instance the
// bundle makes builds its engine with the synthesizer's patch.
#include "pravex/shell/instrument/CVSTEffect.h"
#include "pravex/shell/patch/CPatchBuilder.h"

extern "C" __attribute__((visibility("default"))) OSStatus CVSTEffectEntry(
    ComponentParameters* params, OSTDIG::CVSTEffect* object)
{
    static const bool patchInstalled = [] {
        OSTDIG::CVSTEffect::SetPatchBuilder(&CPatchBuilder::Shared());
        return true;
    }();
    (void)patchInstalled;
    return OSTDIG::CVSTEffectDispatch(params, object);
}
