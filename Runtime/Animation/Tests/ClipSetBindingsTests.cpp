// Clip set bindings: three clips merged into one layout against the independent reference of
// Data/ClipSets/make_clipset.py (merge key, constancy across clips, order, slots, index arrays,
// curve counts, the parameter map), null clips and clips without runtime data, clips whose curve
// offsets do not fit the 16-bit index arrays, and the per-layer value masks.
#include <gtest/gtest.h>

#include "Animation/AnimationClip.h"
#include "Animation/ClipSetBindings.h"
#include "AnimationTestSupport.h"
#include "ClipSetTestSupport.h"
#include "ControllerTestSupport.h"
#include "Foundation/Hashes/CRC32.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace
{
// Turns short clip descriptions into runtime clips, merges them into one clip set and checks the
// resulting layout, index arrays and layer masks. The first test parses its clips from a text file
// and compares the lines of Describe with a golden file; the other tests build their descriptions
// in code. A description has to go through FillRuntimeClip before the bindings are created, as a
// clip without runtime data adds nothing. Each test destroys the bindings it made while its clips
// are still alive.
std::vector<ClipDescription> ReadClipDescriptions(std::vector<uint32_t>& parameters)
{
    std::vector<ClipDescription> clips;
    std::ifstream file(AnimationTestData("ClipSets/clips.txt"));
    std::string line;
    // The first word picks the kind of record, and lines with another word are skipped. A clip
    // line opens a new description, and the index, constants and binding lines after it add to
    // that last one, so they can't come before the first clip line.
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "parameters")
        {
            std::string hex;
            while (in >> hex)
                parameters.push_back(uint32_t(std::stoul(hex, nullptr, 16)));
        }
        else if (word == "clip")
        {
            clips.emplace_back();
            in >> clips.back().streamed >> clips.back().dense;
        }
        else if (word == "index")
        {
            std::string pair;
            // Each pair is split at its first '='. The word 7=12 gives {7, 12}, which
            // FillRuntimeClip later stores as m_IndexArray[7] = 12.
            while (in >> pair)
                clips.back().index.emplace_back(std::stoi(pair.substr(0, pair.find('='))), std::stoi(pair.substr(pair.find('=') + 1)));
        }
        else if (word == "constants")
        {
            float v;
            while (in >> v)
                clips.back().constants.push_back(v);
        }
        else if (word == "binding")
        {
            std::string path, attribute;
            // These are read as int and narrowed below. Reading straight into a uint8_t would take
            // one character, so a stored 4 would come out as 52, the code of the digit.
            int classID, custom, pptr, script;
            in >> path >> attribute >> classID >> custom >> pptr >> script;
            GenericBinding b = Binding(uint32_t(std::stoul(path, nullptr, 16)), uint32_t(std::stoul(attribute, nullptr, 16)),
                                       uint16_t(classID), uint8_t(custom), uint8_t(pptr));
            b.script = PPtr<Object>::FromInstanceID(script);
            clips.back().bindings.push_back(b);
        }
    }
    return clips;
}

std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", v);
    return text;
}

// The cast to int makes 8-bit elements print as numbers and not as characters. An empty range
// gives an empty string, so a line such as "clip 0 pos " then ends in a space, and the exact
// comparison counts that space.
template<class T>
std::string Join(const T& values)
{
    std::ostringstream out;
    bool first = true;
    for (auto v : values)
    {
        out << (first ? "" : " ") << int(v);
        first = false;
    }
    return out.str();
}

// The same text the reference script writes.
std::vector<std::string> Describe(const ClipSetBindings& b, uint32_t clipCount)
{
    std::vector<std::string> out;
    for (const ClipSetTransformBinding& t : b.transformBindings)
        out.push_back("transform " + Hex(t.path) + " " + std::to_string(t.attribute));
    out.push_back("animated " + std::to_string(b.animatedTransformCount));
    std::ostringstream constants;
    constants << "constants";
    for (float v : b.constantValues)
    {
        // Nine significant digits are enough to tell any two different finite floats apart, and
        // negative zero prints as -0, so a change in the last bit or in the sign of zero shows up
        // in the text.
        char text[32];
        std::snprintf(text, sizeof(text), " %.9g", v);
        constants << text;
    }
    out.push_back(constants.str());
    for (const GenericBinding& f : b.floatBindings)
        out.push_back("float " + Hex(f.path) + " " + Hex(f.attribute) + " " + std::to_string(f.classID));
    for (const GenericBinding& o : b.objectReferenceBindings)
        out.push_back("objref " + Hex(o.path) + " " + Hex(o.attribute) + " " + std::to_string(o.classID));
    const AnimationSet& set = *b.animationSet;
    for (const ValueConstant& v : set.valueLayout->m_ValueArray)
        out.push_back("value " + Hex(v.m_ID) + " " + std::to_string(v.m_Type) + " " + std::to_string(v.m_Index));
    out.push_back(std::string("rootmotion ") + (set.rootMotion ? "1" : "0"));
    for (uint32_t k = 0; k < clipCount; ++k)
    {
        const AnimationSetClip& c = set.clips[k];
        const std::string prefix = "clip " + std::to_string(k) + " ";
        out.push_back(prefix + "curves " + std::to_string(c.curveCount));
        out.push_back(prefix + "pos " + Join(c.positions));
        out.push_back(prefix + "rot " + Join(c.rotations));
        out.push_back(prefix + "euler " + Join(c.eulerRotations));
        out.push_back(prefix + "order " + Join(c.eulerRotationOrders));
        out.push_back(prefix + "scale " + Join(c.scales));
        out.push_back(prefix + "float " + Join(c.floats));
        out.push_back(prefix + "obj " + Join(c.objectReferences));
    }
    std::vector<int> map(set.parameterMap, set.parameterMap + set.parameterCount);
    out.push_back("parameters " + Join(map));
    out.push_back("gravity " + std::to_string(set.gravityWeightIndex));
    return out;
}

// Owns a float value layout whose entries carry the given ids in the given order. Constructor and
// destructor must name the same allocator.
struct ParameterLayout
{
    ValueArrayConstant* layout;
    explicit ParameterLayout(const std::vector<uint32_t>& ids)
        : layout(CreateValueArrayConstant(kValueFloat, uint32_t(ids.size()), GetAnimationRuntimeAllocator()))
    {
        for (size_t i = 0; i < ids.size(); ++i)
            layout->m_ValueArray[i].m_ID = ids[i];
    }
    ~ParameterLayout() { DestroyValueArrayConstant(layout, GetAnimationRuntimeAllocator()); }
};
}  // namespace

TEST(ClipSetBindings, ThreeClipsMergeAsTheReferenceDoes)
{
    std::vector<uint32_t> parameterIDs;
    const std::vector<ClipDescription> descriptions = ReadClipDescriptions(parameterIDs);
    ASSERT_EQ(3u, descriptions.size());
    ScopedObject<AnimationClip> a, b, c;
    AnimationClip* clips[] = {a.get(), b.get(), c.get()};
    for (int i = 0; i < 3; ++i)
        FillRuntimeClip(*clips[i], descriptions[i]);
    ParameterLayout parameters(parameterIDs);
    ClipSetBindings* bindings = CreateClipSetBindings(clips, 3, 1, parameters.layout);

    std::vector<std::string> golden;
    // If the file can't be opened, golden stays empty and the size check fails, as Describe always
    // writes some lines. That check also keeps the loop below within both vectors.
    std::ifstream file(AnimationTestData("ClipSets/golden.txt"));
    for (std::string line; std::getline(file, line);)
        golden.push_back(line);
    const std::vector<std::string> actual = Describe(*bindings, 3);
    ASSERT_EQ(golden.size(), actual.size());
    for (size_t i = 0; i < golden.size(); ++i)
        EXPECT_EQ(golden[i], actual[i]) << "line " << i;

    // The clip entries name their clips and hold their object-reference mappings.
    EXPECT_EQ(b.get(), bindings->animationSet->clips[1].clip);
    EXPECT_EQ(4u, bindings->animationSet->objectReferenceMappingStride);
    DestroyClipSetBindings(bindings);
}

TEST(ClipSetBindings, ConstancyIsBitExactAndOnlyForTransforms)
{
    // One position constant 1,2,3 in both clips; one 0 in A and -0 in B (equal as floats, not as
    // bits); one float constant in both.
    ClipDescription da, db;
    // With no streamed or dense curves the constants start at curve 0: path 1 takes 0 to 2, path 2
    // takes 3 to 5 and the float takes 6.
    da.constants = {1, 2, 3, 0.0f, 0, 0, 9};
    // Only the sign bit of curve 3 differs from the other clip. A comparison of float values would
    // find the two equal and leave path 2 constant.
    db.constants = {1, 2, 3, -0.0f, 0, 0, 9};
    for (ClipDescription* d : {&da, &db})
        d->bindings = {Binding(1, kTransformPosition, 4), Binding(2, kTransformPosition, 4), Binding(0, 77, 114)};
    ScopedObject<AnimationClip> a, b;
    FillRuntimeClip(*a, da);
    FillRuntimeClip(*b, db);
    AnimationClip* clips[] = {a.get(), b.get()};
    ClipSetBindings* bindings = CreateClipSetBindingsForClips(clips, 2);
    ASSERT_EQ(2u, bindings->transformBindings.size());
    // A transform is constant only if its values have the same bits in both clips. Animated ones
    // come first in transformBindings, so path 2 lands ahead of path 1 although it was listed
    // second.
    EXPECT_EQ(1, bindings->animatedTransformCount);
    EXPECT_EQ(2u, bindings->transformBindings[0].path);  // the -0 one became animated
    EXPECT_EQ(1u, bindings->transformBindings[1].path);
    // Just path 1 leaves values here, 1, 2 and 3; the zeros of path 2 and the 9 of the float are
    // not stored.
    ASSERT_EQ(3u, bindings->constantValues.size());
    EXPECT_EQ(3.0f, bindings->constantValues[2]);
    ASSERT_EQ(1u, bindings->floatBindings.size());  // a constant float is still a float slot
    // The index array holds the binding's first curve within the clip: two positions of three
    // curves come before the float, so 3 + 3 = 6.
    EXPECT_EQ(6, bindings->animationSet->clips[0].floats[0]);
    // Curve count: the last animated binding ends at 3 + 3 (the float at 6 is animated: 7).
    EXPECT_EQ(7u, bindings->animationSet->clips[0].curveCount);
    DestroyClipSetBindings(bindings);
}

TEST(ClipSetBindings, NullClipsAndClipsWithoutRuntimeDataContributeNothing)
{
    ClipDescription d;
    d.streamed = 3;
    d.bindings = {Binding(5, kTransformPosition, 4)};
    ScopedObject<AnimationClip> withData, without;
    FillRuntimeClip(*withData, d);
    without->GetBindingConstant().genericBindings.push_back(Binding(6, kTransformScale, 4));
    AnimationClip* clips[] = {nullptr, without.get(), withData.get()};
    ClipSetBindings* bindings = CreateClipSetBindingsForClips(clips, 3);
    ASSERT_EQ(1u, bindings->transformBindings.size());
    EXPECT_EQ(5u, bindings->transformBindings[0].path);
    const AnimationSet& set = *bindings->animationSet;
    // Clips that add nothing still keep their entries, so set.clips[i] belongs to clips[i] of the
    // input; hasIndexArrays tells which entries have arrays to read.
    EXPECT_EQ(nullptr, set.clips[0].clip);
    EXPECT_FALSE(set.clips[0].hasIndexArrays);
    EXPECT_FALSE(set.clips[1].hasIndexArrays);
    EXPECT_TRUE(set.clips[1].positions.empty());
    ASSERT_TRUE(set.clips[2].hasIndexArrays);
    EXPECT_EQ(0, set.clips[2].positions[0]);
    EXPECT_FALSE(set.rootMotion);
    EXPECT_EQ(1u, set.layerCount);
    DestroyClipSetBindings(bindings);
    DestroyClipSetBindings(nullptr);
}

TEST(ClipSetBindings, ClipsWhoseOffsetsPassTheIndexRangeAreRefused)
{
    // 10,923 positions start at 0, 3, ..., 32766: the last start fits. One more starts at 32769.
    struct Case
    {
        uint32_t positions;
        bool kept;
    } cases[] = {{10923, true}, {10924, false}};
    for (const Case& test : cases)
    {
        ClipDescription d;
        d.streamed = test.positions * 3;
        for (uint32_t i = 0; i < test.positions; ++i)
            d.bindings.push_back(Binding(i + 1, kTransformPosition, 4));
        ScopedObject<AnimationClip> clip;
        clip->SetName("Long");
        FillRuntimeClip(*clip, d);
        AnimationClip* clips[] = {clip.get()};
        LogCapture log;
        ClipSetBindings* bindings = CreateClipSetBindingsForClips(clips, 1);
        // A refused clip gives up all its bindings, not just the one that doesn't fit: 10,924
        // positions leave 0 and not 10,923.
        EXPECT_EQ(test.kept ? test.positions : 0u, bindings->transformBindings.size());
        EXPECT_EQ(test.kept, bindings->animationSet->clips[0].hasIndexArrays);
        EXPECT_EQ(test.kept ? 0u : 1u, log.Count("Animation clip 'Long' has curves at offset 32769, beyond the 32767"));
        if (test.kept)
        {
            EXPECT_EQ(32766, bindings->animationSet->clips[0].positions[test.positions - 1]);
        }
        DestroyClipSetBindings(bindings);
    }
}

TEST(ClipSetBindings, LayerMasksFollowTheSkeletonMasks)
{
    ClipDescription d;
    d.streamed = 8;
    // One binding of each kind, so index 0 of each mask array below is the one to check. The
    // object reference shares path 11 with the position, while the float has path 0, which no mask
    // lists.
    d.bindings = {Binding(11, kTransformPosition, 4), Binding(12, kTransformRotation, 4), Binding(0, 99, 114),
                  Binding(11, 55, 212, 23, 1)};
    ScopedObject<AnimationClip> clip;
    FillRuntimeClip(*clip, d);
    AnimationClip* clips[] = {clip.get()};
    // Layer 0: no mask. Layer 1: path 11 at weight 0 only. Layer 2: path 12 at weight 1.
    BlobAllocator memory;
    const ControllerConstant& controller = *CreateTestControllerConstant(memory, {{}, {{11, 0.0f}}, {{12, 1.0f}}});
    ClipSetBindings* bindings = CreateClipSetBindingsForController(controller, clips, 1);
    const AnimationSet& set = *bindings->animationSet;
    ASSERT_EQ(3u, set.layerCount);
    struct Expect
    {
        // In a layer with a mask, a transform or object value is on here only if its path is
        // listed at weight 1. Layer 1 lists path 11 at 0, so position and object are off, and
        // rotation is off because path 12 is missing. Layer 2 lists only path 12, so rotation is
        // on. The float stays on in all three layers.
        int position, rotation, floating, object;
    } expected[] = {{1, 1, 1, 1}, {0, 0, 1, 0}, {0, 1, 1, 0}};
    for (int layer = 0; layer < 3; ++layer)
    {
        const ValueArrayMask& mask = *set.layerMasks[layer];
        EXPECT_EQ(expected[layer].position, mask.m_PositionValues[0]) << layer;
        EXPECT_EQ(expected[layer].rotation, mask.m_QuaternionValues[0]) << layer;
        EXPECT_EQ(expected[layer].floating, mask.m_FloatValues[0]) << layer;
        EXPECT_EQ(expected[layer].object, mask.m_IntValues[0]) << layer;
    }
    DestroyClipSetBindings(bindings);
}
