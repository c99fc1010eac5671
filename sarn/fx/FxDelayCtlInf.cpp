#include "sarn/fx/FxDelay.h"

// The delay's eight parameter slots, described in the control-row layout (name at byte 40), and
// the display names of its nine types (the two diffuse types share theirs).
namespace {

constexpr CtlInf slot(const char* name)
{
    CtlInf r{};
    for (int i = 0; i < 31 && name[i] != '\0'; ++i)
        r.name[i] = name[i];
    return r;
}

} // namespace

const CtlInf g_defaultFxDelayCtlInf[8] = {
    slot("Type"),     slot("Feedbk 1"), slot("Steps 1"), slot("Steps 2"),
    slot("Feedbk 2"), slot("Pan 2"),    slot("Color"),   slot("Dry/Wet"),
};

const char* const g_fxDelayTypeNames[9] = {"Simple",    "Ping-Pong", "PP 75%",  "PP 50%", "PP 25%",
                                           "PP 10%",    "Multi-Tap", "Diffuse", "Diffuse"};
