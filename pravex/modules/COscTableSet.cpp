/*
 * Turns a pitch into a table choice and a phase increment for each oscillator in use. The
 * constructor ties pitch to lookup positions at its sample rate; within the lookup's range,
 * selection reads one shared entry and scales its frequency by each ratio. Oscillator 0's wave
 * must be set beforehand, as it picks the tables for the rest.
 */
#include "pravex/modules/COscTableSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

COscTableSet::COscTableSet(float sampleRate) : m_sampleRate(sampleRate > 0.f ? sampleRate : 44100.f)
{
    // 57671680 is 13.75 * 2^22, so with the 5 below the offset is 2048 * (17 - log2(fs / 13.75)):
    // about 10963 at 44100 Hz, which puts pitch 0.5 near position 21203.
    const float x = m_sampleRate / 57671680.0f;
    lookupOffset = float(-2048.0 * (std::log(double(x)) / std::log(2.0) + 5.0));
    for (auto& osc : oscillators)
        osc = std::make_unique<COscWaveTable>(int(m_sampleRate + 0.5f), 256, 24);
}

float COscTableSet::Position(float p) const
{
    if (!(p == p))
        p = 0.f;
    p = std::min(std::max(p, -1.f), 2.f);
    return positionsPerPitchUnit * p + lookupOffset;
}

void COscTableSet::SelectTables(float p)
{
    if (!(p == p))
        p = 0.f;
    p = std::min(std::max(p, -1.f), 2.f);
    const int n = std::min(std::max(count, 0), kOscillators);
    const float pos = Position(p);
    const float nyquist = m_sampleRate * 0.5f;
    if (pos < 0.f) {
        const float f = powf(2.f, 10.f * p) * basePitchFrequency;
        for (int i = 0; i < n; ++i) {
            COscWaveTable& osc = *oscillators[size_t(i)];
            const float hz = std::min(std::max(ratio[i] * f, 0.001f), nyquist);
            osc.SelectRaw(uint32_t(uint64_t(int64_t(hz * osc.GetIncrementPerHz()))));
        }
        return;
    }
    // With 1 added, pos / 32768 fills the float's 23 mantissa bits and the shift by 8 leaves the
    // whole position, 21203.7 giving 21203. The cap keeps the sum below 2, where the mantissa
    // would wrap to 0.
    int index;
    if (pos >= 32767.f)
        index = 32767;
    else
        index = int((FloatBits(pos * positionScale + 1.f) & 0x7FFFFFu) >> 8);
    const COscWaveTable::LookupEntry& r = COscWaveTable::Lookup(index);

    COscWaveTable& first = *oscillators[0];
    const int w = (first.wave >= 0 && first.wave < COscWaveTable::kWaves) ? first.wave : 0;
    const float* table;
    const float* second = nullptr;
    float x = 0.f;
    bool crossfade = false;
    bool naive = false;
    if (w == 0) {
        first.tableIndex = 0;
        table = COscWaveTable::Table(0, 0);
    } else {
        const int t = r.table;
        first.tableIndex = t;
        table = COscWaveTable::Table(w, t);
        if (t == 0 && COscWaveTable::IsDiscontinuous(w)) {
            naive = true;
        } else if (r.crossfade == 255) {
            second = table;
        } else {
            x = float(r.crossfade) / 255.f;
            crossfade = true;
            // Entries change to the new table halfway through a fade, so the partner is the table
            // above before that point and the one below after it. Weight 128 gives the old table
            // 0.502; the next entry's 127 becomes 1 - 0.498, so the new table takes over at 0.502.
            if (x <= 0.5f) {
                x = 1.f - x;
                second = COscWaveTable::Table(w, std::max(t - 1, 0));
            } else {
                second = COscWaveTable::Table(w, std::min(t + 1, COscWaveTable::kTables - 1));
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        // Below fs/2: keeps the fixed-point conversion of the mantissa valid.
        const float fn = std::min(std::max(ratio[i] * r.normalizedFrequency, 0.f), 0.5f);
        // Shifting by 9 drops sign and exponent and makes 2^32 one cycle: 0.25 becomes 0x40000000.
        const uint32_t inc = FloatBits(fn + 1.f) << 9;
        oscillators[size_t(i)]->SetTables(table, second, x, crossfade, naive, inc);
    }
}
