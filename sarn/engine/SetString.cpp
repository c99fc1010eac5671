/*
 * Turns a stored parameter value, nominally 0 to 1, into the short text shown for it. SetString
 * switches on the parameter index, scales the value to a table row, a whole number or an
 * exponential range, and formats it through one bounded snprintf wrapper. The helpers row and
 * toInt keep the float-to-int conversions defined for NaN, infinity and values far out of range.
 * Engine state is read with relaxed atomic loads, and a null engine falls back to fixed choices.
 */
#include "sarn/engine/SetString.h"

#include "sarn/engine/Patch.h"
#include "sarn/engine/SarnEngine.h"

#include <cmath>
#include <cstdio>

namespace {

// int(k * v) as a table row, bounded to the table.
int row(double x, int count)
{
    // Written as a negated comparison so that NaN also lands on row 0.
    if (!(x >= 0.0))
        return 0;
    return x >= count - 1 ? count - 1 : static_cast<int>(x);
}

int toInt(double x)
{
    if (!std::isfinite(x))
        return 0;
    // Truncates toward zero; the bounds keep the cast defined and leave room for the offsets
    // callers subtract, such as 36 or 100.
    return static_cast<int>(x < -1e9 ? -1e9 : (x > 1e9 ? 1e9 : x));
}

double E(double v, double a, double b)
{
    return Module::calcExpScale(v, a, b);
}

const char* pick(double x, const char* const* names, int count)
{
    return names[row(x, count)];
}

} // namespace

void SetString(int index, char* text, float value, const SarnEngine* engine, size_t capacity)
{
    if (!text || capacity == 0)
        return;
    const double v = value;
    auto put = [&](const char* fmt, auto... args) { std::snprintf(text, capacity, fmt, args...); };
    // Zero and negative numbers take the plain format, because a negative number brings its own
    // sign.
    auto signedInt = [&](int n, const char* plus, const char* plain) {
        if (n > 0)
            put(plus, n);
        else
            put(plain, n);
    };
    static const char* const kOscShapes[4] = {"Saw", "Pulse", "Sine", "Wavetbl"};
    static const char* const kOsc3Shapes[3] = {"Saw", "Pulse", "Triangle"};
    static const char* const kLfoShapes[4] = {"Saw", "Pulse", "Sine", "S+H"};
    static const char* const kDistTypes[9] = {"LP+Crunch", "HP+Crunch", "LP+Toxic",
                                              "HP+Toxic",  "LP+Valve",  "HP+Valve",
                                              "LP Only",   "HP Only",   "LP+Clip"};
    static const char* const kEqTypes[3] = {"Peaking", "Lo Shelf", "Hi Shelf"};

    switch (index) {
    case 0:
    case 5: put("%s", pick(3.0 * v, kOscShapes, 4)); return;
    case 1:
    case 6: {
        const int n = toInt(72.0 * v) - 36;
        // Results of 0 and below are recomputed with a nudge of 0.0001, so a product just under a
        // whole number still counts as that number: 11.99995 becomes 12.00005 and shows -24, where
        // plain truncation would show -25.
        if (n > 0)
            put("+%d", n);
        else
            put("%d", toInt(72.0f * value + 0.0001f) - 36);
        return;
    }
    case 2:
    case 7: put("%.1f ct", 200.0 * v - 100.0); return;
    case 10: put("%s", pick(2.0 * v, kOsc3Shapes, 3)); return;
    case 31: signedInt(toInt(200.0 * v) - 100, "+%d %%", "%d %%"); return;
    case 33:
    case 42:
    case 51: put("%s", pick(3.0 * v, kLfoShapes, 4)); return;
    case 34:
    case 43:
    case 52: {
        // Indices 34, 43 and 52 lie 9 apart and give LFO 0, 1 and 2. In the synced case v = 0.5
        // scales to 13.0005 and picks row 13.
        const int lfo = (index - 34) / 9;
        if (engine && engine->m_bLfoSync[lfo].load(std::memory_order_relaxed))
            put("%s", ddlengths[row(26.001 * v, 27)].text);
        else
            put("%.1f Hz", E(v, 0.1, 100.0));
        return;
    }
    case 36:
    case 45:
    case 54:
        if (v < 0.00001)
            put("%s", "Off");
        else
            put("%.2f s", E(v, 0.01, 10.01) - 0.01);
        return;
    case 71:
    case 72: return;
    case 73: signedInt(toInt(150.0 * v) - 75, "+%d %%", "%d %%"); return;
    case 77: {
        const int c = engine ? engine->m_nVoices.load(std::memory_order_relaxed) : 1;
        if (c == 1)
            put("%s", "1 voice");
        else
            put("%d voices", c);
        return;
    }
    case 79: put("%s", fxPhaserTypes[row(6.1 * v, 7)].text); return;
    case 80: put("%.2f Hz", E(v, 0.05, 20.0)); return;
    case 85: put("%s", fxTypes[row(8.0 * v, 16)].text); return;
    case 86: signedInt(toInt(128.0 * v) - 64, "+%d", "%d"); return;
    case 89:
    case 90: put("%s", arplengths[row(20.001 * v, 24)].text); return;
    case 91: put("%s", fxTypesRvb[row(4.0 * v, 5)].text); return;
    case 93: put("%.1f s", E(v, 0.5, 10.0)); return;
    // The added 0.001 makes up for float values just below a step: 0.29 is stored slightly low,
    // and 28.9999992 would otherwise truncate to 28.
    case 95: put("%d ms", v < 0.000001 ? 0 : toInt(100.0 * v + 0.001)); return;
    case 96: put("%.0f Hz", E(v, 10.0, 1000.0)); return;
    case 97: put("%s", pick(8.0 * v, kDistTypes, 9)); return;
    case 98: {
        // Odd distortion types are the "HP" entries of kDistTypes, so bit 0 selects the range.
        // Without an engine the low-pass range is used.
        const bool highPass = engine && (engine->m_distEq.m_nDistType.load(std::memory_order_relaxed) & 1);
        const double x = highPass ? E(v, 1.0, 2000.0) : E(v, 100.0, 20000.0);
        put("%d Hz", toInt(x + 0.001));
        return;
    }
    case 101:
    case 106: put("%s", pick(2.01 * v, kEqTypes, 3)); return;
    case 102:
    case 107: put("%d Hz", toInt(E(v, 10.0, 10000.0))); return;
    case 103:
    case 108: put("%.1f", static_cast<double>(static_cast<float>(E(v, 0.1, 10.0)))); return;
    case 104:
    case 109:
        if (v < 0.5)
            put("%.1f dB", 20.0 * v - 10.0);
        else
            put("+%.1f dB", 20.0 * v - 10.0);
        return;
    default: put("%.0f %%", 100.0 * v); return;
    }
}
