// MinMaxCurve evaluation in its four modes, the split cubic and segmented polynomial forms, their
// integrals and double integrals, and the value and integral range searches, against an
// independent numpy model that evaluates the Hermite curves and integrates them numerically.
#include "Particles/ParticleCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
typedef KeyframeTpl<float> Key;

// One row of the table behind both MinMaxCurve tests. The same row feeds the C++ curve through
// MakeCurve and the Python model through RunCurveModel, so the two sides cannot drift apart.
struct CurveCase
{
    const char* name;
    // Cast into minMaxState: 0 constant, 1 curve, 2 random between two curves, 3 random between
    // two constants.
    int mode;
    float scalar;
    std::vector<Key> maxKeys;
    std::vector<Key> minKeys;
    // Scaled by the size of the expected value in ExpectNear; the range checks use a fixed 1e-4
    // instead.
    float tolerance;
};

void SetKeys(AnimationCurveTpl<float>& curve, const std::vector<Key>& keys)
{
    curve.Assign(keys.data(), keys.data() + keys.size());
}

// Writes the curve's fields directly, so Rebuild has to come last, once mode, scalar and both key
// lists are in place; the tests then read isOptimized and optimizedMax from the result.
MinMaxCurve MakeCurve(const CurveCase& c)
{
    MinMaxCurve curve;
    curve.minMaxState = int16_t(c.mode);
    curve.scalar = c.scalar;
    SetKeys(curve.maxCurve, c.maxKeys);
    SetKeys(curve.minCurve, c.minKeys);
    curve.Rebuild();
    return curve;
}

// 0.3 and 0.30001 lie on either side of the split in the three-key cases, so both segments are
// sampled right at the joint.
const float kTimes[] = {0.0f, 0.1f, 0.3f, 0.30001f, 0.5f, 0.77f, 1.0f};
// Paired with kTimes by index, and loops run to the size of kTimes, so the two arrays must keep
// the same length.
const float kBlends[] = {0.0f, 0.25f, 0.5f, 0.9f, 1.0f, 0.6f, 0.33f};

// Sends all cases through the Python model in one run: one input line per case, one output row per
// case, in the same order. The process id in the folder name keeps test processes running at the
// same time out of each other's files.
std::vector<std::vector<double>> RunCurveModel(const std::vector<CurveCase>& cases)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("qorva_curves_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path in = folder / "in.txt", out = folder / "out.txt";
    {
        // The enclosing block ends the stream's life, which flushes and closes the file before the
        // command below reads it.
        std::ofstream file(in);
        // Nine significant digits are enough for a float to survive the trip through text
        // unchanged.
        file.precision(9);
        for (const CurveCase& c : cases)
        {
            file << c.mode << ' ' << c.scalar;
            for (const std::vector<Key>* keys : {&c.maxKeys, &c.minKeys})
            {
                // The count goes ahead of the keys because the lists vary in length and the line
                // has no other separator between them.
                file << ' ' << keys->size();
                for (const Key& k : *keys)
                    file << ' ' << k.time << ' ' << k.value << ' ' << k.inSlope << ' ' << k.outSlope;
            }
            file << ' ' << std::size(kTimes);
            for (size_t i = 0; i < std::size(kTimes); ++i)
                file << ' ' << kTimes[i] << ' ' << kBlends[i];
            file << '\n';
        }
    }
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Particles/Tests/Data/curve_model.py < " +
                                in.string() + " > " + out.string();
    // An ASSERT cannot be used in a function that returns a value. After a failure the code
    // carries on to the clean-up, and the caller's check on the row count stops the test if rows
    // are lacking.
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::vector<std::vector<double>> rows;
    std::ifstream file(out);
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::vector<double> row;
        double v;
        // Reading stops at the first word that is not a number, which leaves a short row for the
        // caller's size check to catch.
        while (words >> v)
            row.push_back(v);
        rows.push_back(row);
    }
    std::filesystem::remove_all(folder);
    return rows;
}

// The second test picks rows 1, 2 and 6 by index, so new cases belong at the end.
std::vector<CurveCase> Cases()
{
    return {
        {"constant", 0, 2.5f, {Key(0, 1), Key(1, 1)}, {Key(0, 0), Key(1, 0)}, 1e-4f},
        {"curve of 2 keys", 1, 3.0f, {Key(0, 0, 0, 2), Key(1, 1, 0.5f, 0)}, {Key(0, 0), Key(1, 0)}, 1e-4f},
        {"curve of 3 keys split at 0.3", 1, 1.5f, {Key(0, 1, 0, -1), Key(0.3f, 0.2f, 0.5f, 0.5f), Key(1, 2, 1, 0)}, {Key(0, 0), Key(1, 0)}, 1e-4f},
        {"random curves", 2, 2.0f, {Key(0, 1, 0, -1), Key(0.3f, 0.2f, 0.5f, 0.5f), Key(1, 2, 1, 0)}, {Key(0, -1, 0, 1), Key(1, 0.5f, 0, 0)}, 1e-4f},
        {"random constants", 3, 0.5f, {Key(0, 4), Key(1, 4)}, {Key(0, -1), Key(1, -1)}, 1e-4f},
        {"first key at 0.00005", 1, 1.0f, {Key(0.00005f, 1, 0, 2), Key(1, 3, 2, 0)}, {Key(0, 0), Key(1, 0)}, 1e-3f},
        {"curve of 4 keys", 1, 2.0f, {Key(0, 0), Key(0.25f, 1), Key(0.6f, -0.5f, 1, 1), Key(1, 0.5f)}, {Key(0, 0), Key(1, 0)}, 1e-4f},
        {"negative scalar", 1, -2.0f, {Key(0, 0, 0, 2), Key(1, 1, 0.5f, 0)}, {Key(0, 0), Key(1, 0)}, 1e-4f},
    };
}

void ExpectNear(double expected, double actual, float tolerance, const char* what)
{
    // Absolute near zero, relative for large values: with a tolerance of 1e-4, an expected 0
    // allows 1e-4 and an expected 9 allows 1e-3.
    EXPECT_NEAR(expected, actual, tolerance * (1.0 + std::fabs(expected))) << what;
}
}  // namespace

TEST(MinMaxCurve, ValuesIntegralsAndRangesMatchTheNumpyModel)
{
    const std::vector<CurveCase> cases = Cases();
    const std::vector<std::vector<double>> model = RunCurveModel(cases);
    ASSERT_EQ(cases.size(), model.size());
    for (size_t c = 0; c < cases.size(); ++c)
    {
        SCOPED_TRACE(cases[c].name);
        const MinMaxCurve curve = MakeCurve(cases[c]);
        const std::vector<double>& row = model[c];
        // Seven times with value, integral and double integral each, then a low and a high for
        // three ranges: 7 * 3 + 6 = 27 numbers.
        ASSERT_EQ(std::size(kTimes) * 3 + 6, row.size());
        SegmentedPolynomialCurve upper, lower, upper2, lower2;
        ASSERT_TRUE(curve.IsSegmentable());
        curve.BuildSegmented(upper, lower);
        // Integration rewrites the form in place, so the double integral needs its own copy taken
        // before the first Integrate.
        upper2 = upper;
        upper.Integrate();
        upper2.DoubleIntegrate();
        for (size_t q = 0; q < std::size(kTimes); ++q)
        {
            SCOPED_TRACE("t " + std::to_string(kTimes[q]));
            ExpectNear(row[q * 3], curve.Evaluate(kTimes[q], kBlends[q]), cases[c].tolerance, "value");
            ExpectNear(row[q * 3 + 1], upper.EvaluateIntegrated(kTimes[q]), cases[c].tolerance, "segmented integral");
            ExpectNear(row[q * 3 + 2], upper2.EvaluateDoubleIntegrated(kTimes[q]), cases[c].tolerance, "segmented double integral");
            // Curves that do not fit the split form, such as the one with four keys, are checked
            // through the segmented form alone.
            if (curve.isOptimized)
            {
                // Fresh copies for each time, since the curve is const and integrating changes the
                // coefficients.
                SplitCubicCurve once = curve.optimizedMax, twice = curve.optimizedMax;
                once.Integrate();
                twice.DoubleIntegrate();
                ExpectNear(row[q * 3 + 1], once.EvaluateIntegrated(kTimes[q]), cases[c].tolerance, "split integral");
                ExpectNear(row[q * 3 + 2], twice.EvaluateDoubleIntegrated(kTimes[q]), cases[c].tolerance, "split double integral");
            }
        }
        // The range columns follow the 21 per-time numbers, so they start at index 21.
        const size_t base = std::size(kTimes) * 3;
        const ParticleValueRange values = curve.FindValueRange();
        ExpectNear(row[base], values.first, 1e-4f, "value range low");
        ExpectNear(row[base + 1], values.second, 1e-4f, "value range high");
        const ParticleValueRange integrated = curve.FindIntegratedRange();
        ExpectNear(row[base + 2], integrated.first, 1e-4f, "integrated range low");
        ExpectNear(row[base + 3], integrated.second, 1e-4f, "integrated range high");
        const ParticleValueRange doubled = curve.FindDoubleIntegratedRange();
        ExpectNear(row[base + 4], doubled.first, 1e-4f, "double-integrated range low");
        ExpectNear(row[base + 5], doubled.second, 1e-4f, "double-integrated range high");
    }
}

TEST(MinMaxCurve, OptimisedFormsFollowTheirKeyRules)
{
    // 3 keys at 0, 0.3, 1: split at 0.3; t = 0.3 still uses segment 0.
    MinMaxCurve three = MakeCurve(Cases()[2]);
    ASSERT_TRUE(three.isOptimized);
    EXPECT_FLOAT_EQ(0.3f, three.optimizedMax.splitTime);
    // Coefficients run from the cubic term at index 0 to the constant at index 3, as the Horner
    // evaluation below spells out.
    const float* s0 = three.optimizedMax.segments[0];
    EXPECT_FLOAT_EQ(((s0[0] * 0.3f + s0[1]) * 0.3f + s0[2]) * 0.3f + s0[3], three.optimizedMax.Evaluate(0.3f));
    // The constant term of segment 1 is the key value at the split with the scalar already
    // multiplied in, 0.2 * 1.5 = 0.3, so that segment measures its time from the split and not
    // from 0.
    EXPECT_FLOAT_EQ(three.optimizedMax.segments[1][3], 0.2f * 1.5f);

    // 2 keys: both segments equal, split at 1.
    MinMaxCurve two = MakeCurve(Cases()[1]);
    EXPECT_FLOAT_EQ(1.0f, two.optimizedMax.splitTime);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(two.optimizedMax.segments[0][i], two.optimizedMax.segments[1][i]);

    // Mode 1: the lower form is built from maxCurve, so the blend has no effect.
    EXPECT_FLOAT_EQ(two.Evaluate(0.4f, 0.0f), two.Evaluate(0.4f, 1.0f));

    // 4 keys never fit the split form; the value falls back to the curve itself.
    MinMaxCurve four = MakeCurve(Cases()[6]);
    EXPECT_FALSE(four.isOptimized);

    // Empty curves give an empty range multiplied by the scalar.
    MinMaxCurve empty;
    empty.maxCurve.Assign(nullptr, nullptr);
    empty.scalar = 2.0f;
    const ParticleValueRange r = empty.FindValueRange();
    // The range is inverted, low at plus infinity and high at minus infinity. Doubling leaves both
    // infinite, and the sign is tested because isinf accepts either one.
    EXPECT_TRUE(std::isinf(r.first) && r.first > 0);
    EXPECT_TRUE(std::isinf(r.second) && r.second < 0);
}

TEST(SegmentedPolynomialCurve, FitsAtMostEightSegmentsAndIntegratesInClosedForm)
{
    AnimationCurveTpl<float> nine;
    std::vector<Key> keys;
    // Nine keys from 0 to 1 in steps of 1/8 make eight intervals, exactly the limit.
    for (int i = 0; i < 9; ++i)
        keys.push_back(Key(i / 8.0f, float(i % 3)));
    SetKeys(nine, keys);
    EXPECT_TRUE(SegmentedPolynomialCurve::IsFittable(nine));
    // Moving the first key off 0 calls for a constant segment ahead of it, a ninth one. 0.1 is
    // still below the second key's 0.125, so the keys stay in order.
    keys[0].time = 0.1f;
    SetKeys(nine, keys);
    EXPECT_FALSE(SegmentedPolynomialCurve::IsFittable(nine));

    // A first key at 0.00005 gets its leading constant segment (the test is exact).
    AnimationCurveTpl<float> late;
    const std::vector<Key> lateKeys = {Key(0.00005f, 1), Key(1, 3)};
    SetKeys(late, lateKeys);
    SegmentedPolynomialCurve lateForm;
    lateForm.BuildFromCurve(late, 1.0f);
    EXPECT_EQ(2, lateForm.segmentCount);
    EXPECT_FLOAT_EQ(0.00005f, lateForm.segmentEnd[0]);
    // The last segment ends at 1.01, past the last key at 1, so times slightly above 1 still fall
    // inside it.
    EXPECT_FLOAT_EQ(1.01f, lateForm.segmentEnd[1]);

    // One key of value 2 with factor 3: 6t, then 3t²; beyond 1.01 the form yields 1.
    AnimationCurveTpl<float> one;
    const std::vector<Key> oneKey = {Key(0.5f, 2)};
    SetKeys(one, oneKey);
    SegmentedPolynomialCurve once, twice;
    once.BuildFromCurve(one, 3.0f);
    twice = once;
    once.Integrate();
    twice.DoubleIntegrate();
    // 1.005 is beyond 1 but inside the last segment, so the closed forms still hold there. At 0.25
    // they give 6 * 0.25 = 1.5 and 3 * 0.0625 = 0.1875.
    for (float t : {0.0f, 0.25f, 0.8f, 1.005f})
    {
        EXPECT_NEAR(6.0f * t, once.EvaluateIntegrated(t), 1e-5f);
        EXPECT_NEAR(3.0f * t * t, twice.EvaluateDoubleIntegrated(t), 1e-5f);
    }
    EXPECT_EQ(1.0f, once.EvaluateIntegrated(1.02f));
    // A curve positive everywhere: the double-integrated range starts at 0.
    EXPECT_EQ(0.0f, twice.FindDoubleIntegratedRange().first);
}

TEST(SolveCubicEquation, RootsSatisfyTheEquation)
{
    // The count is the number of real roots expected, without the complex pair.
    struct Case { float a, b, c, d; int count; } cases[] = {
        {1, -6, 11, -6, 3},   // 1, 2, 3
        {2, 0, 0, -16, 1},    // 2 (and a complex pair)
        {0.00001f, 1, -3, 2, 2},  // taken as the quadratic x² − 3x + 2
    };
    for (const Case& c : cases)
    {
        float roots[3];
        const int n = SolveCubicEquation(c.a, c.b, c.c, c.d, roots);
        EXPECT_EQ(c.count, n);
        // Runs over the count returned, not the expected one, so a surplus root is put into the
        // equation as well.
        for (int i = 0; i < n; ++i)
        {
            const double x = roots[i];
            // Mirrors the third case, where a leading coefficient of 0.00001 counts as zero: its
            // roots are judged against the quadratic.
            const double a = std::fabs(c.a) < 1e-4f ? 0.0 : c.a;
            EXPECT_NEAR(0.0, ((a * x + c.b) * x + c.c) * x + c.d, 1e-3) << x;
        }
    }
}
