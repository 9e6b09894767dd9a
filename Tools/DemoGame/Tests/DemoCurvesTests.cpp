// The curve fields test game run as a user runs it: the demo written again by the tool with
// "--curves-game", run headless by the real player. Its script logs every AnimationCurve it holds
// (a single field, an array, a list and a nested class's three, read by the binary reader on one
// object and by the tolerant reader on the other, whose data has a changed layout), the curves of a
// JSON text read through ZadiZuzerez and its nested class written to JSON and read back, each
// evaluated at five times. Each value must equal the stored keys' cubic Hermite curve, with its
// clamped or repeating ends, as computed here.
#include "DemoCurves.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
using democurves::kCurves;
using democurves::StoredCurve;

// Brings a time outside the keys back into them by whole lengths of the curve.
double Repeat(double t, double first, double length) { return first + (t - first) - std::floor((t - first) / length) * length; }

// The curve's value: clamped ends hold the end key's value, repeating ends wrap the time; between
// two keys the cubic Hermite segment of their values and their outgoing and incoming slopes.
double Evaluate(const StoredCurve& curve, double t)
{
    const int n = curve.keyCount;
    if (n == 1)
        return curve.keys[0].value;
    const double first = curve.keys[0].time, last = curve.keys[n - 1].time;
    if (t < first)
    {
        if (curve.preWrap == democurves::kStoredClamp)
            return curve.keys[0].value;
        t = Repeat(t, first, last - first);
    }
    else if (t > last)
    {
        if (curve.postWrap == democurves::kStoredClamp)
            return curve.keys[n - 1].value;
        t = Repeat(t, first, last - first);
    }
    int i = 0;
    while (i + 2 < n && t > curve.keys[i + 1].time)
        ++i;
    const democurves::CurveKey& a = curve.keys[i];
    const democurves::CurveKey& b = curve.keys[i + 1];
    const double dx = double(b.time) - a.time;
    const double u = (t - a.time) / dx;
    const double u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * a.value + (u3 - 2 * u2 + u) * a.outSlope * dx + (-2 * u3 + 3 * u2) * b.value +
           (u3 - u2) * b.inSlope * dx;
}

// The log's lines "DemoCurves: <source> <field> v1 .. v5", by "<source> <field>".
std::map<std::string, std::vector<double>> LoggedCurves(const std::string& log)
{
    std::map<std::string, std::vector<double>> curves;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("DemoCurves: ", 0) != 0)
            continue;
        std::istringstream words(line.substr(12));
        std::string source, field;
        words >> source >> field;
        std::vector<double> values;
        for (double v; words >> v;)
            values.push_back(v);
        curves[source + " " + field] = values;
    }
    return curves;
}

template<size_t N>
void Expect(std::map<std::string, int>& expected, const std::string& prefix, const int (&indexes)[N])
{
    for (size_t i = 0; i < N; ++i)
        expected[prefix + "[" + std::to_string(i) + "]"] = indexes[i];
}
}  // namespace

TEST(CurvesGame, EveryCurveFieldEvaluatesAsItsStoredKeys)
{
    Scratch scratch("qorva_curves_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--curves-game")) << ReadText(scratch.root / "tool.out");
    const fs::path log = scratch.root / "curves.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -batchmode -frames 3 -logFile '" + log.string() + "' > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    const std::map<std::string, std::vector<double>> logged = LoggedCurves(text);

    std::map<std::string, int> expected;
    for (const std::string source : {"binary", "tolerant"})
    {
        expected[source + " easing"] = democurves::kEasing;
        Expect(expected, source + " falloffs", democurves::kFalloffs);
        Expect(expected, source + " rates", democurves::kRates);
        for (const std::string nested : {"-nested", "-rejson"})
        {
            expected[source + nested + " curve"] = democurves::kNestedCurve;
            Expect(expected, source + nested + " array", democurves::kNestedArray);
            Expect(expected, source + nested + " list", democurves::kNestedList);
        }
        expected[source + "-json curve"] = democurves::kJsonCurve;
        Expect(expected, source + "-json array", democurves::kJsonArray);
        Expect(expected, source + "-json list", democurves::kJsonList);
    }
    EXPECT_EQ(logged.size(), expected.size()) << text;
    for (const auto& [name, curve] : expected)
    {
        const auto found = logged.find(name);
        ASSERT_NE(found, logged.end()) << name << "\n" << text;
        ASSERT_EQ(found->second.size(), 5u) << name;
        for (int i = 0; i < 5; ++i)
        {
            const double want = Evaluate(kCurves[curve], democurves::kTimes[i]);
            EXPECT_NEAR(found->second[i], want, 2e-5 * std::max(1.0, std::fabs(want)))
                << name << " (curve " << curve << ") at " << democurves::kTimes[i];
        }
    }
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
}
