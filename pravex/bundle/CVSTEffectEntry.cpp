// The exported component entry of the Pravex1Demo bundle: open creates an OSTDIG::CVSTEffect,
// close deletes it, every other selector goes to the music-device dispatch.
#include "pravex/shell/instrument/CVSTEffect.h"

extern "C" __attribute__((visibility("default"))) OSStatus CVSTEffectEntry(
    ComponentParameters* params, OSTDIG::CVSTEffect* object)
{
    return OSTDIG::CVSTEffectDispatch(params, object);
}
