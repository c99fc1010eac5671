/*
 * Checks a table that turns a voltage into exp(-2 pi f / fs), where f doubles every 0.1 V. The
 * expected numbers come from the closed form, both inside the table and beyond its ends. Tables
 * are cached per sample rate for the whole process, so instances of one rate share storage and
 * another rate must leave it alone.
 */
#include "pravex/fx/dsp/CVolt2FiltTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// At v = 0.5 the frequency is 440 Hz, so fs = 88200 gives exp(-0.031345) = 0.96914.
double Exact(double v, double fs)
{
    return std::exp(-2.0 * kPi * 440.0 * std::pow(2.0, 10.0 * v - 5.0) / fs);
}

TEST(CVolt2FiltTable, ValuesAt88200)
{
    CVolt2FiltTable t(88200.f);
    // The top is where f reaches fs / 2: (log2(44100 / 440) + 5) / 10 = 1.16471.
    EXPECT_NEAR(t.GetTopVoltage(), 1.16471f, 1e-5f);
    EXPECT_NEAR(t.GetTable()[0], 0.99996939f, 1e-7f);
    EXPECT_FLOAT_EQ(t.Lookup(-0.5f), t.GetTable()[0]);
    EXPECT_NEAR(t.Lookup(0.5f), 0.96914f, 1e-5f);
    EXPECT_FLOAT_EQ(t.Lookup(t.GetTopVoltage()), expf(-3.1415927f));
    EXPECT_FLOAT_EQ(t.Lookup(3.f), 0.0432139f);
    EXPECT_NEAR(t.Lookup(-1.f), 0.99999904f, 1e-7f);
    EXPECT_FLOAT_EQ(t.GetTable()[1025], expf(-3.1415927f));
    EXPECT_FLOAT_EQ(t.GetTable()[1026], expf(-3.1415927f));
}

TEST(CVolt2FiltTable, JustBelowTheTopStaysInTheLastSegment)
{
    CVolt2FiltTable t(88200.f);
    const float top = t.GetTopVoltage();
    float v = top;
    for (int i = 0; i < 8; ++i) {
        v = std::nextafter(v, -1.f);
        // Neighbouring entries differ by about 0.0015 here, so the tolerance catches an index that
        // slips by one.
        EXPECT_NEAR(t.Lookup(v), t.GetTable()[1024], 1e-4f) << "v " << v;
    }
}

// Two engines at different rates in one process each keep their own table.
TEST(CVolt2FiltTable, TwoRatesInOneProcess)
{
    const float rateA = 2 * 44100.f;
    const float rateB = 2 * 96000.f;
    CVolt2FiltTable a(rateA);
    const std::vector<float> before(a.GetTable(), a.GetTable() + CVolt2FiltTable::kEntries);
    CVolt2FiltTable b(rateB);
    CVolt2FiltTable a2(rateA);
    EXPECT_EQ(a2.GetTable(), a.GetTable()) << "same rate shares the table";
    EXPECT_NE(b.GetTable(), a.GetTable());
    EXPECT_EQ(std::vector<float>(a.GetTable(), a.GetTable() + CVolt2FiltTable::kEntries), before)
        << "another rate leaves the first table untouched";

    struct Case {
        const CVolt2FiltTable* table;
        double fs;
        float v;
    };
    // 1.2 V lies below b's top of about 1.277 but above a's, so reading a's table for b would give
    // exp(-pi).
    const Case cases[] = {{&a, rateA, -0.4f}, {&a, rateA, 0.2f}, {&a, rateA, 0.5f},
                          {&a, rateA, 1.0f},  {&b, rateB, -0.4f}, {&b, rateB, 0.5f},
                          {&b, rateB, 1.1f},  {&b, rateB, 1.2f}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.table->Lookup(c.v), Exact(c.v, c.fs), 2e-4)
            << "fs " << c.fs << " v " << c.v;
    EXPECT_GT(b.GetTopVoltage(), a.GetTopVoltage());
    EXPECT_GE(CVolt2FiltTable::CachedRateCount(), 2);
}

}  // namespace
