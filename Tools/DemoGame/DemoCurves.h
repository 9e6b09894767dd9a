#pragma once
// The curve fields test game ("--curves-game"): one scene with two objects of the DemoCurves script
// (Scripts/DemoCurves.cs), whose AnimationCurve fields (a single curve, an array, a list, and a
// nested class holding a curve, an array and a list of them) hold the curves below. "Binary" is
// stored in the script's own field layout, so the player reads it with the binary reader;
// "Tolerant" is stored in a changed layout (a retired field first, the fields in another order),
// which the player reads with the tolerant reader. The script also reads a JSON text of the nested
// class (with curves of its own) through ZadiZuzerez, and its nested class written to JSON and
// read back. It logs each curve evaluated at the five times below.

#include <cstdint>
#include <string>

class DemoFileWriter;
class MonoManager;
class PreloadData;

namespace democurves
{
struct CurveKey
{
    float time, value, inSlope, outSlope;
};

// A curve as the data stores it: its keys, and its wrap modes before the first and after the last
// key (stored codes: 2 clamp, 1 repeat).
struct StoredCurve
{
    int keyCount;
    CurveKey keys[4];
    int preWrap, postWrap;
};

enum { kStoredClamp = 2, kStoredRepeat = 1 };

const StoredCurve kCurves[] = {
    // 0: easing in and out over a second
    {3, {{0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.6f, 1.8f, 1.8f}, {1.0f, 1.0f, 0.0f, 0.0f}}, kStoredClamp, kStoredClamp},
    // 1: a linear fall-off, repeating after its end
    {2, {{0.0f, 1.0f, -2.0f, -2.0f}, {0.5f, 0.0f, -2.0f, -2.0f}}, kStoredClamp, kStoredRepeat},
    // 2: a bump with uneven tangents
    {4, {{-0.25f, 0.5f, 0.0f, 3.0f}, {0.3f, 2.0f, 1.0f, -1.5f}, {0.9f, -0.75f, 0.25f, 0.25f}, {1.7f, 1.25f, 4.0f, 0.0f}},
     kStoredRepeat, kStoredClamp},
    // 3: one key: a constant
    {1, {{0.2f, 3.5f, 0.0f, 0.0f}}, kStoredClamp, kStoredClamp},
    // 4: a spawn rate rising in steps of slope
    {3, {{0.0f, 2.0f, 0.0f, 4.0f}, {0.75f, 5.0f, 2.0f, 0.5f}, {2.0f, 5.5f, 0.0f, 0.0f}}, kStoredClamp, kStoredRepeat},
    // 5 .. 7: the nested class's curve, array element and list element
    {2, {{0.1f, -1.0f, 5.0f, 5.0f}, {1.1f, 1.0f, -5.0f, -5.0f}}, kStoredClamp, kStoredClamp},
    {3, {{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, -1.0f}, {1.5f, 0.25f, 0.0f, 0.0f}}, kStoredRepeat, kStoredRepeat},
    {2, {{0.4f, 7.0f, 0.0f, -3.0f}, {1.4f, 4.0f, -3.0f, 0.0f}}, kStoredClamp, kStoredClamp},
    // 8 .. 10: the curves of the JSON text
    {2, {{0.0f, 10.0f, 0.0f, 0.0f}, {1.0f, 20.0f, 0.0f, 0.0f}}, kStoredClamp, kStoredClamp},
    {3, {{0.0f, -2.0f, 0.5f, 0.5f}, {0.6f, 0.0f, 6.0f, 6.0f}, {1.2f, 2.0f, 0.5f, 0.5f}}, kStoredClamp, kStoredRepeat},
    {2, {{0.25f, 0.125f, -1.0f, 2.0f}, {0.75f, 0.875f, 2.0f, -1.0f}}, kStoredRepeat, kStoredClamp},
};
const int kCurveCount = static_cast<int>(sizeof(kCurves) / sizeof(kCurves[0]));

// Which curve each field holds; the array and list fields hold the listed curves in order.
const int kEasing = 0;
const int kFalloffs[] = {1, 2};
const int kRates[] = {3, 4};
const int kNestedCurve = 5;
const int kNestedArray[] = {6};
const int kNestedList[] = {7, 0};
const int kJsonCurve = 8;
const int kJsonArray[] = {9};
const int kJsonList[] = {10, 1};

// The five times every curve is evaluated at: before the first keys, inside, after the last keys.
const float kTimes[5] = {-0.6f, 0.15f, 0.62f, 1.35f, 2.9f};

void SetCurvesGame(bool on);
bool IsCurvesGame();
// Managers' assets: the script, listed to load first (nothing unless the game was chosen).
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
// Global managers: the script is a runtime script (nothing unless the game was chosen).
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
bool WriteCurvesLevel0(const std::string& folder);
// The JSON text of the nested class the script reads through ZadiZuzerez.
std::string CurveSetJson();
}  // namespace democurves
