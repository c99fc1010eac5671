#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModFloatToInt.h"
#include "pravex/modules/CModValueToInt.h"

namespace {

// A converter with a source on its input and a probe counting the events on its output.
template <class T>
struct Converter {
    Converter()
    {
        conv = bench.AddModule<T>("Conv", 1);
        source = bench.AddSource();
        probe = bench.AddModule<CModFloatToInt>("Probe", 2);
        const bool audio = std::is_same<T, CModValueToInt>::value;
        bench.Connect(source, audio ? "Output" : "OutputFloat", conv, "Input");
        bench.Connect(conv, "Output", probe, "Input");
        bench.Finish();
    }
    // Sends x and applies it; returns the converter's output.
    int Send(float x)
    {
        if (std::is_same<T, CModValueToInt>::value)
            source->SetStatic(0, x);
        else
            source->SetFloat(0, x);
        conv->Process();
        sent = probe->GetEventCount();
        probe->ClearEvents();
        return conv->GetOutput();
    }
    ModuleBench bench{44100.f, 32};
    T* conv = nullptr;
    CBenchSource* source = nullptr;
    CModFloatToInt* probe = nullptr;
    int sent = 0;
};

TEST(Converters, ValueToIntRoundsIntoItsRangeAndSendsOnChange)
{
    Converter<CModValueToInt> c;
    c.conv->SetRange(0, 8);
    EXPECT_EQ(c.Send(0.5f), 4);
    EXPECT_EQ(c.sent, 1);
    EXPECT_EQ(c.Send(1.f), 8);
    EXPECT_EQ(c.Send(1.f), 8);
    EXPECT_EQ(c.sent, 0);
    c.conv->Resume();
    EXPECT_EQ(c.Send(1.f), 8);
    EXPECT_EQ(c.sent, 1);  // the first value after a resume always goes out
    EXPECT_EQ(c.Send(0.06f), 0);
    EXPECT_EQ(c.Send(0.07f), 1);
    EXPECT_FALSE(c.conv->IsActive());

    Converter<CModValueToInt> plain;  // default: rounds half up
    EXPECT_EQ(plain.Send(2.49f), 2);
    EXPECT_EQ(plain.Send(2.5f), 3);
    EXPECT_EQ(plain.Send(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(Converters, FloatToIntTruncatesTowardZero)
{
    Converter<CModFloatToInt> c;
    EXPECT_EQ(c.Send(2.9f), 2);
    EXPECT_EQ(c.sent, 1);
    EXPECT_EQ(c.Send(-2.9f), -2);
    EXPECT_EQ(c.Send(-2.1f), -2);
    EXPECT_EQ(c.sent, 0);
    EXPECT_EQ(c.Send(1e20f), std::numeric_limits<int32_t>::max());
    c.conv->SetRange(-3, 3);
    EXPECT_EQ(c.Send(0.5f), 0);
    EXPECT_EQ(c.Send(1.f), 3);
    EXPECT_EQ(c.Send(0.f), -2);  // trunc(-2.5) toward zero
}

}  // namespace
