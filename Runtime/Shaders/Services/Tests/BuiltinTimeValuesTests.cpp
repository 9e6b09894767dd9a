// The built-in time and colour-space vectors, against the formulas evaluated in double precision
// (the sRGB curve of IEC 61966-2-1 for the colour constants).
#include <gtest/gtest.h>

#include "GfxDevice/BuiltinShaderParams.h"
#include "Shaders/ActiveColorSpace.h"
#include "GfxDevice/BuiltinShaderParamNames.h"
#include "Shaders/Services/BuiltinTimeValues.h"

#include <cmath>
#include <limits>

namespace
{
const double kPi = 3.1415927410125732;  // the single-precision pi, exactly
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// IEC 61966-2-1: decoding (gamma to linear) and encoding (linear to gamma), extended above 1 by a
// plain 2.2 power as the engine does for HDR values.
double SrgbToLinear(double v)
{
    if (v <= 0.04045)
        return v / 12.92;
    if (v < 1.0)
        return std::pow((v + 0.055) / 1.055, 2.4);
    return std::pow(v, 2.2);
}
double LinearToSrgb(double v)
{
    if (v <= 0.0)
        return 0.0;
    if (v <= 0.0031308)
        return 12.92 * v;
    if (v < 1.0)
        return 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return std::pow(v, 1.0 / 2.2);
}

const float* TimeVector(const BuiltinShaderParamValues& values, const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
    return values.GetVectorParam(index);
}

// Within float rounding of a double result (a few units in the last place).
void ExpectVector(const BuiltinShaderParamValues& values, const char* name, double x, double y, double z, double w)
{
    const float* v = TimeVector(values, name);
    const double expected[4] = {x, y, z, w};
    for (int i = 0; i < 4; ++i)
    {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(v[i])) << name << " component " << i;
        else
            EXPECT_NEAR(v[i], expected[i], 4e-7 * std::max(1.0, std::fabs(expected[i]))) << name << " component " << i;
    }
}
}  // namespace

TEST(BuiltinTimeValues, TimeFromTheArgumentOrTheTimeSinceTheLevelLoad)
{
    struct Case
    {
        float argument;
        double sinceLevelLoad;
        double expectedT;
    };
    const Case cases[] = {
        {2.0f, 100.0, 2.0},         // a time of 0 or more is used as given
        {0.0f, 100.0, 0.0},
        {-1.0f, 12.25, 12.25},      // a negative time stands for the time since the level load
        {kNaN, 7.5, 7.5},           // so does one that is not a number
        {-1.0f, 1000.123456789, 1000.123456789},  // converted to float after the double addition
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.argument);
        BuiltinShaderParamValues values;
        ShaderTimeInputs inputs;
        inputs.timeSinceLevelLoad = c.sinceLevelLoad;
        inputs.deltaTime = 0.02f;
        inputs.smoothDeltaTime = 0.02f;
        WriteShaderTimeAndColorSpaceValues(values, c.argument, inputs);
        const double t = (float)c.expectedT;
        const float tf = (float)t;
        // Products in single precision, as the engine makes them.
        const double t2 = (float)(tf * 2.0f), t3 = (float)(tf * 3.0f), t4 = (float)(tf * 4.0f);
        ExpectVector(values, "_Time", (float)(tf * 0.05f), t, t2, t3);
        ExpectVector(values, "_SinTime", std::sin((float)(tf * 0.125f)), std::sin((float)(tf * 0.25f)), std::sin((float)(tf * 0.5f)), std::sin(t));
        ExpectVector(values, "_CosTime", std::cos((float)(tf * 0.125f)), std::cos((float)(tf * 0.25f)), std::cos((float)(tf * 0.5f)), std::cos(t));
        ExpectVector(values, "_PiTime", std::fmod(t, kPi), std::fmod(t2, kPi), std::fmod(t3, kPi), std::fmod(t4, kPi));
    }

    // The figures that shaders rely on for an argument of 2.
    BuiltinShaderParamValues values;
    WriteShaderTimeAndColorSpaceValues(values, 2.0f, ShaderTimeInputs());
    const float* time = TimeVector(values, "_Time");
    EXPECT_FLOAT_EQ(time[0], 0.1f);
    EXPECT_EQ(time[1], 2.0f);
    EXPECT_EQ(time[2], 4.0f);
    EXPECT_EQ(time[3], 6.0f);
    EXPECT_EQ(TimeVector(values, "_PiTime")[0], 2.0f);
}

TEST(BuiltinTimeValues, DeltaTimesAreClampedAndNotANumberPasses)
{
    struct Case
    {
        float delta, smooth;
        double dt, sdt;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.005, 0.005},
        {1.0f, 1.0f, 0.2, 0.2},
        {0.1f, 0.004999f, 0.1f, 0.005},
        {-3.0f, 0.2f, 0.005, 0.2f},
        {kNaN, 0.05f, std::nan(""), 0.05f},
        {0.05f, kNaN, 0.05f, std::nan("")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.delta << " / " << c.smooth);
        BuiltinShaderParamValues values;
        ShaderTimeInputs inputs;
        inputs.deltaTime = c.delta;
        inputs.smoothDeltaTime = c.smooth;
        WriteShaderTimeAndColorSpaceValues(values, 1.0f, inputs);
        ExpectVector(values, "qorva_DeltaTime", c.dt, 1.0 / c.dt, c.sdt, 1.0 / c.sdt);
    }
}

TEST(BuiltinTimeValues, ColourConstantsFollowTheProjectColourSpace)
{
    for (int space : {0, 1})
    {
        SCOPED_TRACE(space);
        BuiltinShaderParamValues values;
        ShaderTimeInputs inputs;
        inputs.colorSpace = space;
        WriteShaderTimeAndColorSpaceValues(values, 0.0f, inputs);
        auto g = [space](double v) { return space == 1 ? SrgbToLinear(v) : v; };
        ExpectVector(values, "qorva_ColorSpaceGrey", g(0.5), g(0.5), g(0.5), 0.5);
        ExpectVector(values, "qorva_ColorSpaceDouble", g(2.0), g(2.0), g(2.0), 2.0);
        const double c = g(LinearToSrgb(0.04));
        ExpectVector(values, "qorva_ColorSpaceDielectricSpec", c, c, c, 1.0 - c);
        if (space == 1)
            ExpectVector(values, "qorva_ColorSpaceLuminance", SrgbToLinear(0.22), SrgbToLinear(0.707), SrgbToLinear(0.071), 1.0);
        else
            ExpectVector(values, "qorva_ColorSpaceLuminance", 0.22, 0.707, 0.071, 0.0);
    }
    // The figures named for the two projects.
    BuiltinShaderParamValues gamma, linear;
    ShaderTimeInputs inputs;
    WriteShaderTimeAndColorSpaceValues(gamma, 0.0f, inputs);
    inputs.colorSpace = 1;
    WriteShaderTimeAndColorSpaceValues(linear, 0.0f, inputs);
    EXPECT_NEAR(TimeVector(gamma, "qorva_ColorSpaceDielectricSpec")[0], 0.2209, 1e-4);
    EXPECT_NEAR(TimeVector(linear, "qorva_ColorSpaceDielectricSpec")[0], 0.04, 1e-6);
    EXPECT_NEAR(TimeVector(linear, "qorva_ColorSpaceGrey")[0], 0.2140, 1e-4);
}

TEST(BuiltinTimeValues, GammaToColourSpaceOnEachSideOfTheCurve)
{
    const float values[] = {-0.5f, 0.0f, 0.04045f, 0.0405f, 0.5f, 0.999f, 1.0f, 1.5f, 2.0f, 100.0f};
    for (float v : values)
    {
        SCOPED_TRACE(v);
        EXPECT_EQ(GammaToColorSpace(v, 0), v);
        EXPECT_NEAR(GammaToColorSpace(v, 1), SrgbToLinear(v), 4e-7 * std::max(1.0, std::fabs(SrgbToLinear(v))));
    }
    EXPECT_EQ(GammaToColorSpace(1.0f, 1), 1.0f);
    EXPECT_TRUE(std::isnan(GammaToColorSpace(kNaN, 1)));
    EXPECT_TRUE(std::isnan(GammaToColorSpace(kNaN, 0)));
}
