// The exported entry of the Pravex1Demo view component ('auvw'/'prv1'/'OSTR').
#include "pravex/editor/VSTGUIAUView.h"

extern "C" __attribute__((visibility("default"))) OSStatus VSTGUIAUViewEntry(
    ComponentParameters* params, OSTDIG::VSTGUIAUView* object)
{
    return ComponentEntryPoint<OSTDIG::VSTGUIAUView>::Dispatch(params, object);
}
