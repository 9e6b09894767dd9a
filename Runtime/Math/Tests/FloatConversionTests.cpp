/*
 * Checks float to integer conversion that saturates at the type's ends, and a clamp that sends NaN
 * to its lower bound. Each case is a table of inputs and exact results, with the entries gathered
 * around the limits, where a plain cast would be undefined or rounding decides the outcome.
 */
#include "Math/FloatConversion.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace floatconversiontests
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Input and result types are separate parameters, so one shape of table serves both float and
// double sources and each integer width.
template <class Int, class Float>
struct ConversionCase
{
    Float in;
    Int out;
};


// NaN is 0, values beyond either end are that end, values inside truncate toward zero as a cast.
TEST(FloatConversion, ClampedFloatToIntHoldsEveryValueToTheTypesRange)
{
    // Floats just below 2^31 are 128 apart, so 2147483520 is the largest one that fits and must
    // pass unchanged. The next, 2147483648, is one more than INT32_MAX and saturates, while
    // −2147483648 is exactly INT32_MIN.
    const ConversionCase<int32_t, float> ints[] = {
        {kNaN, 0}, {-kNaN, 0}, {kInf, INT32_MAX}, {-kInf, INT32_MIN}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN},
        {2147483648.0f, INT32_MAX}, {-2147483648.0f, INT32_MIN}, {2147483520.0f, 2147483520}, {-2147483520.0f, -2147483520},
        {1.75f, 1}, {-1.75f, -1}, {-0.0f, 0}, {0.5f, 0}};
    for (const auto& c : ints)
        EXPECT_EQ(ClampedFloatToInt<int32_t>(c.in), c.out) << c.in;

    // Just below 2^32 the spacing is 256, which makes 4294967040 the largest float that fits.
    const ConversionCase<uint32_t, float> unsigneds[] = {
        {kNaN, 0}, {-1.0f, 0}, {-0.5f, 0}, {-kInf, 0}, {kInf, UINT32_MAX}, {5e9f, UINT32_MAX}, {4294967040.0f, 4294967040u}, {7.9f, 7}};
    for (const auto& c : unsigneds)
        EXPECT_EQ(ClampedFloatToInt<uint32_t>(c.in), c.out) << c.in;

    const ConversionCase<uint8_t, float> bytes[] = {{kNaN, 0}, {-3.0f, 0}, {254.9f, 254}, {255.0f, 255}, {300.0f, 255}, {kInf, 255}};
    for (const auto& c : bytes)
        EXPECT_EQ(ClampedFloatToInt<uint8_t>(c.in), c.out) << c.in;

    // The expected value for 9.2e18f is itself a cast, because the float nearest to that number is
    // not the decimal written.
    const ConversionCase<int64_t, float> longs[] = {
        {kNaN, 0}, {1e19f, INT64_MAX}, {-1e19f, INT64_MIN}, {9.2e18f, int64_t(9.2e18f)}, {-12345.5f, -12345}};
    for (const auto& c : longs)
        EXPECT_EQ(ClampedFloatToInt<int64_t>(c.in), c.out) << c.in;

    // A double holds INT32_MAX exactly, so halves on either side can be tested: 2147483646.5
    // truncates to 2147483646, while 2147483647.5 is past the end and clamps.
    const ConversionCase<int32_t, double> fromDoubles[] = {
        {std::nan(""), 0}, {2147483647.0, INT32_MAX}, {2147483646.5, 2147483646}, {2147483647.5, INT32_MAX},
        {-2147483648.5, INT32_MIN}, {-2147483647.5, -2147483647}, {1e300, INT32_MAX}};
    for (const auto& c : fromDoubles)
        EXPECT_EQ(ClampedFloatToInt<int32_t>(c.in), c.out) << c.in;
}

// Comparisons with NaN are false, so the order of the comparisons inside a clamp decides what
// comes out. The range −2 to 3 shows that the result is the lower bound and not 0.
TEST(FloatConversion, ClampNaNToLowTakesANaNForTheLowEnd)
{
    const struct
    {
        float in, lo, hi, out;
    } cases[] = {{kNaN, 0.0f, 1.0f, 0.0f}, {-kNaN, 0.0f, 1.0f, 0.0f}, {-kInf, 0.0f, 1.0f, 0.0f}, {kInf, 0.0f, 1.0f, 1.0f},
                 {0.25f, 0.0f, 1.0f, 0.25f}, {2.0f, 0.0f, 1.0f, 1.0f}, {-0.5f, 0.0f, 1.0f, 0.0f}, {kNaN, -2.0f, 3.0f, -2.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampNaNToLow(c.in, c.lo, c.hi), c.out) << c.in;
}
} // namespace floatconversiontests
