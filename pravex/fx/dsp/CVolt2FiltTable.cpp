/*
 * Builds the coefficient tables and shares them between instances through one process-wide cache.
 * The constructor derives the voltage range and the bit-split constants for Lookup, then searches
 * the cache under its mutex and fills a new table only when the rate has none.
 */
#include "pravex/fx/dsp/CVolt2FiltTable.h"

#include <array>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Table = std::array<float, CVolt2FiltTable::kEntries>;

// Instances hold raw pointers into the tables. The unique_ptr keeps a table's address fixed when
// the vector grows, and entries are not removed.
struct TableCache {
    std::mutex mutex;
    // Keyed by the rate's bit pattern, so every float (NaN included) finds exactly its own table.
    std::vector<std::pair<uint32_t, std::unique_ptr<Table>>> tables;
};

TableCache& Cache()
{
    static TableCache cache;
    return cache;
}

uint32_t RateKey(float rate)
{
    uint32_t key;
    std::memcpy(&key, &rate, sizeof key);
    return key;
}

void Fill(Table& t, float span, float sampleRate, float nyquistCoef)
{
    // 1024 steps span the range, so point 0 lies at -0.5 and point 1024 at the top voltage.
    const double step = double(span * (1.f / 1024.f));
    const double c = double(-6.2831853f);  // -2*pi rounded to single precision
    const double fs = double(sampleRate);
    double v = -0.5;
    for (int i = 0; i < CVolt2FiltTable::kPoints; ++i) {
        t[i] = float(std::exp(std::pow(2.0, 10.0 * v - 5.0) * 440.0 * c / fs));
        v += step;
    }
    t[1025] = nyquistCoef;
    t[1026] = nyquistCoef;
}

}  // namespace

CVolt2FiltTable::CVolt2FiltTable(float sampleRate)
{
    m_nyquist = sampleRate * 0.5f;
    // Inverts the voltage law at half the rate: for 48 kHz, log2(24000 / 440) = 5.77, giving about
    // 1.077.
    m_top = (log10f(m_nyquist / 440.f) / log10f(2.f) + 5.f) / 10.f;
    m_bottom = -0.5f;
    m_span = m_top - m_bottom;
    m_nyquistCoef = expf(-3.1415927f);
    m_sampleRate = sampleRate;
    m_indexBits = int32_t(0.5f + logf(1024.f) / logf(2.f));
    m_fracShift = 23 - m_indexBits;
    m_fracMask = (1 << m_fracShift) - 1;

    TableCache& cache = Cache();
    const uint32_t key = RateKey(sampleRate);
    // Held through the fill, so two threads cannot both build a table for the same rate.
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (const auto& entry : cache.tables) {
        if (entry.first == key) {
            m_table = entry.second->data();
            return;
        }
    }
    auto table = std::make_unique<Table>();
    Fill(*table, m_span, m_sampleRate, m_nyquistCoef);
    m_table = table->data();
    cache.tables.emplace_back(key, std::move(table));
}

int CVolt2FiltTable::CachedRateCount()
{
    TableCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return int(cache.tables.size());
}
