/*
 * Turns parameter values into display text and typed text back into values. A text is built by
 * appending pieces to the caller's buffer, which is emptied first: an optional name, the value,
 * then an optional unit. The value comes from the property's own formatter if it has one,
 * otherwise from a switch on its display kind. Parsing switches on the same display kind to undo
 * some of these formats, then passes the number to the float setter.
 */
#include "sulvex/framework/PropertyValueTexts.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sulvex/framework/ParameterProperty.h"

namespace Arbel {

namespace {

// Needs a terminated dst. The early return also keeps capacity - used from wrapping when the
// buffer is already full, and a null src adds nothing.
void append(char* dst, size_t capacity, const char* src) {
    const size_t used = std::strlen(dst);
    if (used + 1 >= capacity) return;
    std::snprintf(dst + used, capacity - used, "%s", src ? src : "");
}

// Float to int for the integer formats; out-of-range values saturate and NaN gives 0.
int toInt(double v) {
    if (std::isnan(v)) return 0;
    // Converting an out-of-range double to int is undefined in C++, so both bounds are tested
    // before the cast.
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Natural notes are padded with a space to two characters, so the octave starts in the same column
// for every name.
const char* const kNoteNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};

// Writes the bare value without a unit, except that signed percent carries its own % sign and
// semitones the word cent. Several kinds scale by minimum or maximum, so the range has to belong
// to the same property as v.
void formatByKind(int kind, float v, float minimum, float maximum, bool fine, char* buf, size_t capacity) {
    switch (kind) {
        case ParameterProperty::kDisplayPercentOfRange:
            // A negative value is measured against minimum and the format supplies the minus sign:
            // with minimum -50, v = -25 gives 50 and prints as -50. The plus sign appears only
            // when the range also has a negative side.
            if (v < 0.f)
                std::snprintf(buf, capacity, fine ? "-%.2f" : "-%.0f", v / minimum * 100.f);
            else if (minimum < 0.f)
                std::snprintf(buf, capacity, fine ? "+%.2f" : "+%.0f", v / maximum * 100.f);
            else
                std::snprintf(buf, capacity, fine ? "%.2f" : "%.0f", v / maximum * 100.f);
            break;
        case ParameterProperty::kDisplayGainAsDecibels: {
            // A gain of 1 gives 0 and prints as +0.00, and 0.5 gives -6.02. For a gain of 0, log10
            // returns minus infinity, which the -99 test turns into -oo.
            const float d = static_cast<float>(20.0 * std::log10(static_cast<double>(v)));
            if (d >= 0.f)
                std::snprintf(buf, capacity, fine ? "+%2.2f" : "+%2.0f", d);
            else if (d < -99.f)
                std::snprintf(buf, capacity, "-oo");
            else
                std::snprintf(buf, capacity, fine ? "%2.2f" : "%2.0f", d);
            break;
        }
        case ParameterProperty::kDisplaySignedPercent:
            // The quotient v / minimum is positive for two negative numbers, so the factor -100
            // restores the sign: minimum -2 and v = -1 give -50%.
            if (v > 0.f)
                std::snprintf(buf, capacity, fine ? "+%2.2f%%" : "+%2.0f%%", v / maximum * 100.f);
            else
                std::snprintf(buf, capacity, fine ? "%2.2f%%" : "%.0f%%", v / minimum * -100.f);
            break;
        case ParameterProperty::kDisplaySemitonesCents:
            // Rounding toward zero on both sides keeps semitones and cents on the same sign: 2.5
            // becomes +2 +50 cent, and -1.25 becomes -1 -25 cent.
            if (v > 0.f) {
                const float i = std::floor(v);
                std::snprintf(buf, capacity, "+%i +%i cent", toInt(i), toInt(std::trunc((v - i) * 100.f)));
            } else {
                const float i = std::ceil(v);
                std::snprintf(buf, capacity, "%i %i cent", toInt(i), toInt(std::trunc((v - i) * 100.f)));
            }
            break;
        case ParameterProperty::kDisplaySwitch:
            std::snprintf(buf, capacity, "%s", v < 0.5f ? "Off" : "On");
            break;
        case ParameterProperty::kDisplayPan:
            // Both sides are scaled by maximum, so Left 100 is reached at v = -maximum.
            if (v > 0.f)
                std::snprintf(buf, capacity, "Right %2.0f", v / maximum * 100.f);
            else if (v < 0.f)
                std::snprintf(buf, capacity, "Left %2.0f", -v / maximum * 100.f);
            else
                std::snprintf(buf, capacity, "Center");
            break;
        case ParameterProperty::kDisplayNoteName: {
            const long n = toInt(std::floor(v));
            // The remainder of a negative number is negative in C++, so 12 is added and the
            // remainder taken again. The octave is likewise rounded down: 60 gives C 3, and -1
            // gives B -3 rather than landing in the octave above.
            const long name = ((n % 12) + 12) % 12;
            const long octave = (n >= 0 ? n / 12 : -((-n + 11) / 12)) - 2;
            std::snprintf(buf, capacity, "%s%i", kNoteNames[name], static_cast<int>(octave));
            break;
        }
        case ParameterProperty::kDisplayInteger:
            std::snprintf(buf, capacity, "%i", toInt(std::trunc(v)));
            break;
        case ParameterProperty::kDisplayRatio:
            // Values from 10 upward all read as inf; the parser maps inf back to the property's
            // maximum.
            if (v < 10.f)
                std::snprintf(buf, capacity, " 1 : %.2f", v);
            else
                std::snprintf(buf, capacity, " 1 : inf");
            break;
        default:  // 0, 2, 4, 5, 10, 11, 15 and unknown kinds
            std::snprintf(buf, capacity, fine ? "%.1f" : "%.0f", v);
            break;
    }
}

}  // namespace

void renderPropertyText(ParameterProperty* property, char* text, bool valueOnly, bool withUnit, bool fine,
                        size_t capacity) {
    if (!text || capacity == 0) return;
    text[0] = 0;
    if (!property) return;
    if (!valueOnly) {
        append(text, capacity, property->getParamLongName());
        append(text, capacity, ": ");
    }
    const float v = property->getValue();
    char buf[kPropertyTextSize] = {};
    // The formatters are not told a buffer size, so they write into a zeroed local buffer of
    // kPropertyTextSize bytes whose last byte is then forced to NUL. They receive withUnit
    // themselves, hence the return before the unit is appended below.
    if (ParameterProperty::RenderFunction f = property->getRenderFunction()) {
        f(v, buf, withUnit);
        buf[kPropertyTextSize - 1] = 0;
        append(text, capacity, buf);
        return;
    }
    if (ParameterProperty::RenderFunctionEx f = property->getRenderFunctionEx()) {
        f(property, v, buf, withUnit, property->getUserData());
        buf[kPropertyTextSize - 1] = 0;
        append(text, capacity, buf);
        return;
    }
    formatByKind(property->getDisplayKind(), v, property->getMin(), property->getMax(), fine, buf, sizeof buf);
    append(text, capacity, buf);
    if (withUnit) {
        char unit[kPropertyTextSize];
        append(text, capacity, property->getUnitName(unit, sizeof unit));
    }
}

void renderDualPropertyText(ParameterProperty* first, ParameterProperty* second, char* text, size_t capacity) {
    renderPropertyText(first, text, false, true, true, capacity);
    if (!text || capacity == 0 || !second) return;
    // The second text needs its own buffer because renderPropertyText empties its target before
    // writing.
    char other[kPropertyTextSize];
    renderPropertyText(second, other, false, true, true, sizeof other);
    append(text, capacity, " / ");
    append(text, capacity, other);
}

namespace Helpers {

void renderValuesAsString(char* text, float value, ParameterProperty* property, size_t capacity) {
    if (!text || capacity == 0) return;
    text[0] = 0;
    if (!property) return;
    // The temporary has no formatter set here, so rendering is left to the display kind. The range
    // goes in before the value, because the value is clamped against it.
    ParameterProperty temporary;
    temporary.setDisplayKind(property->getDisplayKind());
    temporary.setMin(property->getMin());
    temporary.setMax(property->getMax());
    temporary.setValue(value);
    renderPropertyText(&temporary, text, true, true, true, capacity);
}

}  // namespace Helpers

// Returns dst so that the call can be used directly as an argument. Kinds without a unit, and a
// null unit text, give an empty string.
char* ParameterProperty::getUnitName(char* dst, size_t capacity) const {
    const char* unit = "";
    switch (m_displayKind) {
        case kDisplayMilliseconds: unit = "ms"; break;
        case kDisplayPercentOfRange:
        case kDisplayNumberPercent: unit = "%"; break;
        case kDisplayGainAsDecibels:
        case kDisplayDecibels: unit = "dB"; break;
        case kDisplayFrequency: unit = "Hz"; break;
        case kDisplayUnitText: unit = m_unitText; break;
        default: break;
    }
    if (dst && capacity > 0) std::snprintf(dst, capacity, "%s", unit ? unit : "");
    return dst;
}

void ParameterProperty::setValue(const char* text) {
    if (!text) return;
    double x = std::atof(text);
    switch (m_displayKind) {
        case kDisplayGainAsDecibels:
            // Inverse of the decibel display: a typed -6 becomes 10^(-0.3), about 0.501.
            x = std::pow(10.0, x * 0.05);
            break;
        case kDisplayPercentOfRange:
            x = x * 0.01;
            break;
        case kDisplayText:
            // A typed text is kept at most to the text buffer's capacity (and never past 255 + NUL).
            if (m_userData && m_userDataCapacity > 0) {
                const size_t cap = m_userDataCapacity < kPropertyTextSize ? m_userDataCapacity : kPropertyTextSize;
                std::snprintf(static_cast<char*>(m_userData), cap, "%s", text);
            }
            x = 0.0;
            break;
        case kDisplayRatio:
            // Reading starts after the colon, since atof on the whole of "1 : 4.00" would stop at
            // 1. A plain "4" without a colon keeps the number parsed at the top.
            if (const char* rest = std::strstr(text, ": ")) {
                rest += 2;
                x = std::atof(rest);
                // -inf has to be tested first, because it also contains inf.
                if (std::strstr(rest, "-inf"))
                    x = getMin();
                else if (std::strstr(rest, "inf"))
                    x = getMax();
            } else if (const char* colon = std::strchr(text, ':')) {
                x = std::atof(colon + 1);
            }
            break;
        default:
            break;
    }
    // Finite values beyond float range saturate rather than overflow the conversion.
    if (x > FLT_MAX && std::isfinite(x)) x = FLT_MAX;
    if (x < -FLT_MAX && std::isfinite(x)) x = -FLT_MAX;
    setValue(static_cast<float>(x));
}

}  // namespace Arbel
