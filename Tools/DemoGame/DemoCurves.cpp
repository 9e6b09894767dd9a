/*
 * Writes a scene whose two objects carry the same curve data, once in the script's field order and
 * once in a changed order. CurveValues turns the header's curve tables into runtime curves, and
 * both layout structs inherit it, so the objects' shared fields differ in order and label but not
 * in curves. The calls share a flag and a script pointer: SetCurvesGame has to come first, then
 * AddScript, which fills the pointer that AddRuntimeScript and WriteCurvesLevel0 use.
 */
#include "DemoCurves.h"
#include "DemoKit.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Math/AnimationCurve.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"

#include <cstdio>
#include <vector>

namespace democurves
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
// Used where the script is added, listed and referenced from the scene; the uses have to agree, or
// a reference misses the script.
const int64_t kScriptLocalID = 19310;

bool gCurvesGame = false;
// Stays null until AddScript runs with the game chosen.
MonoScript* gScript = nullptr;

// The index has to lie within kCurves. Only the first keyCount of the four key slots are read; the
// others are zero filler.
AnimationCurve MakeCurve(int index)
{
    const StoredCurve& stored = kCurves[index];
    AnimationCurve curve;
    std::vector<KeyframeTpl<float>> keys;
    for (int k = 0; k < stored.keyCount; ++k)
        keys.emplace_back(stored.keys[k].time, stored.keys[k].value, stored.keys[k].inSlope, stored.keys[k].outSlope);
    curve.Assign(keys.data(), keys.data() + keys.size());
    // The tables already hold stored wrap codes, so they go in without conversion: curve 1 gets 2
    // (clamp) before its first key and 1 (repeat) after its last.
    curve.SetPreInfinityInternal(stored.preWrap);
    curve.SetPostInfinityInternal(stored.postWrap);
    return curve;
}

// N comes from the array's type, so a longer table in the header needs no change here; kRates =
// {3, 4} gives curves 3 and 4 in that order.
template<size_t N>
std::vector<AnimationCurve> MakeCurves(const int (&indexes)[N])
{
    std::vector<AnimationCurve> curves;
    for (int index : indexes)
        curves.push_back(MakeCurve(index));
    return curves;
}

// The nested class DemoCurveSet.
struct CurveSetFields
{
    static const char* GetTypeString() { return "DemoCurveSet"; }
    AnimationCurve curve;
    std::vector<AnimationCurve> array;
    std::vector<AnimationCurve> list;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(curve);
        TRANSFER(array);
        TRANSFER(list);
    }
};

// What both objects hold; `Layout` streams it in the script's own order or in the changed one.
struct CurveValues
{
    AnimationCurve easing = MakeCurve(kEasing);
    std::vector<AnimationCurve> falloffs = MakeCurves(kFalloffs);
    std::vector<AnimationCurve> rates = MakeCurves(kRates);
    // The braces fill the members in declaration order: curve 5, the array {6}, the list {7, 0}.
    // Swapping the two vectors in CurveSetFields would still compile but exchange their contents.
    CurveSetFields nested{MakeCurve(kNestedCurve), MakeCurves(kNestedArray), MakeCurves(kNestedList)};
    QorvaStr json = CurveSetJson().c_str();
    // The 5 has to follow the length of kTimes.
    std::vector<float> times = std::vector<float>(kTimes, kTimes + 5);
    QorvaStr label;
};

// The script's fields in its declaration order.
struct ScriptLayout : CurveValues
{
    static const char* GetTypeString() { return "DemoCurves"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the order in the stream; the binary reader depends on it
        // matching the script's declaration.
        TRANSFER(easing);
        TRANSFER(falloffs);
        TRANSFER(rates);
        TRANSFER(nested);
        TRANSFER(json);
        TRANSFER(times);
        TRANSFER(label);
    }
};

// An older layout of the script: a field it no longer has, then its fields in another order.
struct ChangedLayout : CurveValues
{
    static const char* GetTypeString() { return "DemoCurves"; }
    // Transferred first, it shifts the fields behind it away from their places in the script's own
    // layout.
    int32_t retired = 77;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(retired);
        TRANSFER(label);
        TRANSFER(rates);
        TRANSFER(nested);
        TRANSFER(times);
        TRANSFER(easing);
        TRANSFER(json);
        TRANSFER(falloffs);
    }
};

void AppendCurveJson(std::string& out, int index)
{
    const StoredCurve& stored = kCurves[index];
    out += "{\"serializedVersion\":\"2\",\"m_Curve\":[";
    // Fits the longest key: 42 fixed characters, four numbers of at most 15 (as in
    // -1.23456789e-38) and the terminator make 103.
    char text[160];
    for (int k = 0; k < stored.keyCount; ++k)
    {
        const CurveKey& key = stored.keys[k];
        // Nine significant digits tell any two floats apart, so the text loses nothing of the
        // stored keys.
        std::snprintf(text, sizeof(text), "%s{\"time\":%.9g,\"value\":%.9g,\"inSlope\":%.9g,\"outSlope\":%.9g}", k ? "," : "",
                      key.time, key.value, key.inSlope, key.outSlope);
        out += text;
    }
    std::snprintf(text, sizeof(text), "],\"m_PreInfinity\":%d,\"m_PostInfinity\":%d,\"m_RotationOrder\":4}", stored.preWrap,
                  stored.postWrap);
    out += text;
}

template<size_t N>
void AppendCurveListJson(std::string& out, const int (&indexes)[N])
{
    out += "[";
    for (size_t i = 0; i < N; ++i)
    {
        if (i != 0)
            out += ",";
        AppendCurveJson(out, indexes[i]);
    }
    out += "]";
}
}  // namespace

void SetCurvesGame(bool on) { gCurvesGame = on; }
bool IsCurvesGame() { return gCurvesGame; }

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    if (gCurvesGame)
        gScript = demokit::AddManagerScript("DemoCurves", kScriptLocalID, preload, managerAssets);
}

// Dereferences gScript, so with the game chosen AddScript has to have run before.
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    if (gCurvesGame)
        demokit::ListRuntimeScript(mono, managers, *gScript, kManagerAssetsFile, kScriptLocalID);
}

// The names match the fields of the nested class. The result is curve 8, an array of curve 9 and a
// list of curves 10 and 1, so it differs from the nested values stored beside it.
std::string CurveSetJson()
{
    std::string json = "{\"curve\":";
    AppendCurveJson(json, kJsonCurve);
    json += ",\"array\":";
    AppendCurveListJson(json, kJsonArray);
    json += ",\"list\":";
    AppendCurveListJson(json, kJsonList);
    return json + "}";
}

bool WriteCurvesLevel0(const std::string& folder)
{
    if (gScript == nullptr)
        return false;
    Transform* binaryTransform = nullptr;
    GameObject* binary = demokit::MakeObject("Binary", binaryTransform);
    MonoBehaviour* binaryScript = demokit::AddBehaviour(*binary, *gScript);
    Transform* tolerantTransform = nullptr;
    GameObject* tolerant = demokit::MakeObject("Tolerant", tolerantTransform);
    MonoBehaviour* tolerantScript = demokit::AddBehaviour(*tolerant, *gScript);
    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    file.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    // The order has to match the local IDs passed to Add below, counted from 1: binaryScript is 3,
    // lightmapSettings is 8.
    const Object* objects[] = {binary, binaryTransform, binaryScript, tolerant, tolerantTransform, tolerantScript, renderSettings,
                               lightmapSettings};
    demokit::DeclareObjects(file, objects, 1);
    // One script type per layout: the file keeps one field layout per type.
    ScriptLayout own;
    own.label = "binary";
    ChangedLayout changed;
    changed.label = "tolerant";
    file.Add(*binary, 1);
    file.Add(*binaryTransform, 2);
    if (!demokit::AddScriptBehaviour(file, *binaryScript, 3, *gScript, "DemoCurves", &own))
        return false;
    file.Add(*tolerant, 4);
    file.Add(*tolerantTransform, 5);
    // Same script and type name as the first object; only the layout of the fields differs.
    if (!demokit::AddScriptBehaviour(file, *tolerantScript, 6, *gScript, "DemoCurves", &changed))
        return false;
    file.Add(*renderSettings, 7);
    file.Add(*lightmapSettings, 8);
    return file.WriteFile(folder + "/level0");
}
}  // namespace democurves
