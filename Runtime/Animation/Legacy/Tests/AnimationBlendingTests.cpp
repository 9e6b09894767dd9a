// Blending of an Animation's states into its hierarchy, against the independent model of
// legacy_model.py (Hermite keys, layer weights, quaternion sums, additive deltas).
#include "Animation/Legacy/Animation.h"
#include "LegacyTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The model's lines, by their first word (and second for "blend").
std::map<std::string, std::vector<double>> ModelTable()
{
    // The interpreter and script path are string macros joined into one shell command. If popen
    // fails or the script prints nothing, the table stays empty; a later model["..."] then yields
    // an empty vector, which the size assertions of ExpectPosition and ExpectRotation report
    // instead of reading out of bounds.
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_LEGACY_MODEL_SCRIPT + " blend";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    std::map<std::string, std::vector<double>> table;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string key, name;
        words >> key;
        // A "blend" line needs its second word to be told from the other blend lines, so "blend
        // lone ..." is filed under "blend lone", while "rotation" and "additive" are filed under
        // their single word.
        if (key == "blend")
        {
            words >> name;
            key += " " + name;
        }
        double v;
        // Extraction stops at the first word that is not a number. A line without numbers adds no
        // entry, and two lines with the same key would run together in one vector.
        while (words >> v)
            table[key].push_back(v);
    }
    return table;
}

// The two position curves of the model (keys with their slopes).
AnimationCurveTpl<Vector3f> CurveA()
{
    AnimationCurveTpl<Vector3f> c;
    c.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 2, 0)));
    c.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 1, -1), Vector3f(2, 0, -1), Vector3f(0, 0, 0)));
    return c;
}
// Both keys have zero slopes, so the curve eases between them. At 0.7 s of its 2 s the Hermite
// factor is 3 * 0.35^2 - 2 * 0.35^3 = 0.28175, which gives x = 4 - 4 * 0.28175 = 2.873 and y = 2 *
// 0.28175 = 0.5635.
AnimationCurveTpl<Vector3f> CurveB()
{
    AnimationCurveTpl<Vector3f> c;
    c.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(4, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    c.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(0, 2, 3), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    return c;
}

// Makes a looping legacy clip with one position curve bound to the child at `path`. The caller
// owns the clip; the tests hand it to the fixture, which destroys it in TearDown.
AnimationClip* ClipWith(const char* name, const char* path, const AnimationCurveTpl<Vector3f>& position)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->SetWrapMode(kWrapLoop);
    Vector3Curve& record = clip->GetPositionCurves().emplace_back();
    record.path = path;
    record.curve = position;
    // The curve was filled in through a reference into the clip's own array, so the clip has to be
    // told of the change once the record is complete.
    clip->NotifyModified();
    return clip;
}

// Like ClipWith, but for one rotation curve and clamped: the additive test samples at 1.0, exactly
// the last key, where a looping clip of one second could wrap back to the first key.
AnimationClip* RotationClip(const char* name, const char* path, std::vector<std::pair<float, Quaternionf>> keys)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->SetWrapMode(kWrapClampForever);
    QuaternionCurve& record = clip->GetRotationCurves().emplace_back();
    record.path = path;
    record.curve = QuaternionCurveOf(keys);
    clip->NotifyModified();
    return clip;
}

// A root with two children, Bone and Other, and one Animation on the root. GoogleTest builds a new
// fixture for each test, so the model script runs again each time and no state or pose carries
// over between tests.
struct BlendFixture : ::testing::Test
{
    std::map<std::string, std::vector<double>> model = ModelTable();
    GameObject* root = nullptr;
    GameObject* bone = nullptr;
    GameObject* other = nullptr;
    std::vector<AnimationClip*> clips;
    Animation* animation = nullptr;

    void SetUp() override
    {
        // The test clock is shared by the tests, so it is put back to zero before any component is
        // made.
        TestClock::Time() = 0.0;
        root = MakeNode("Root");
        bone = MakeNode("Bone", root);
        other = MakeNode("Other", root);
    }
    // Keeps the clips for TearDown as well as giving them to the component. It is meant to be
    // called once per test: a second call would overwrite the list and leave the first clips
    // undestroyed.
    Animation& Make(std::initializer_list<AnimationClip*> list)
    {
        clips = list;
        animation = AddAnimation(*root, list);
        return *animation;
    }
    // Sets the state's fields directly instead of calling Animation::Play, so other states keep
    // their weights and stay enabled. A second call for the same name moves the state to a new
    // layer, weight or time. The name must belong to a clip of the component, since the result of
    // GetState is dereferenced unchecked.
    AnimationState& Play(const char* name, float weight, int layer, float time)
    {
        AnimationState& state = *animation->GetState(QorvaStr(name));
        state.SetEnabled(true);
        state.SetWeight(weight);
        state.SetLayer(layer);
        state.SetTime(time);
        return state;
    }
    // `first` is the index of x in the model's line, past the numbers that precede the position: 1
    // for "blend lone", 2 for the lines of two states. A failed size check leaves only this
    // helper, not the calling test.
    void ExpectPosition(GameObject& go, const std::vector<double>& expected, size_t first)
    {
        ASSERT_GE(expected.size(), first + 3);
        const Vector3f p = TransformOf(go).GetLocalPosition();
        EXPECT_NEAR(p.x, expected[first], 1e-5);
        EXPECT_NEAR(p.y, expected[first + 1], 1e-5);
        EXPECT_NEAR(p.z, expected[first + 2], 1e-5);
    }
    // Compares component by component, so q and -q count as different although they are the same
    // rotation; the blend has to agree with the model in sign too.
    void ExpectRotation(GameObject& go, const std::vector<double>& expected)
    {
        ASSERT_EQ(expected.size(), 4u);
        const Quaternionf q = TransformOf(go).GetLocalRotation();
        EXPECT_NEAR(q.x, expected[0], 1e-5);
        EXPECT_NEAR(q.y, expected[1], 1e-5);
        EXPECT_NEAR(q.z, expected[2], 1e-5);
        EXPECT_NEAR(q.w, expected[3], 1e-5);
    }
    // The hierarchy goes first, because the Animation on it still refers to the clips.
    void TearDown() override
    {
        DestroyNode(root);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
};
}  // namespace

// With no other state on the bone the weight is divided by itself, 0.3 / 0.3 = 1, so the curve's
// value at 0.4 s is written in full and not mixed with the bone's earlier position.
TEST_F(BlendFixture, ALoneStateOfWeightPoint3PosesFully)
{
    Make({ClipWith("A", "Bone", CurveA())});
    Play("A", 0.3f, 0, 0.4f);
    animation->Sample();
    ExpectPosition(*bone, model["blend lone"], 1);
    ASSERT_EQ(animation->GetAffectedTransforms().size(), 1u);
    EXPECT_EQ(animation->GetAffectedTransforms()[0], &TransformOf(*bone));
    // The mask tells which parts of a transform were written: a pass with only position curves
    // gives 1, one with only rotation curves gives 2.
    EXPECT_EQ(animation->GetTransformChangedMask(), 1u);
}

// Three divisions of the weight between the same two curves. At weight 1 on layer 1, A leaves
// nothing for B on layer 0. At 0.4, A takes 0.4 and B gets the remaining 0.6.
TEST_F(BlendFixture, AHigherLayerTakesItsWeightFirst)
{
    Make({ClipWith("A", "Bone", CurveA()), ClipWith("B", "Bone", CurveB())});
    Play("A", 1.0f, 1, 0.4f);
    Play("B", 1.0f, 0, 0.7f);
    animation->Sample();
    ExpectPosition(*bone, model["blend layers"], 2);
    animation->GetState(QorvaStr("A"))->SetWeight(0.4f);
    animation->Sample();
    ExpectPosition(*bone, model["blend partial"], 2);
    // One layer: the weights are normalised.
    Play("A", 0.25f, 0, 0.4f);
    // Both states now sit on layer 0, so neither goes first: A counts 0.25 / 0.75 = 1/3 and B 0.5
    // / 0.75 = 2/3. Moving A down from layer 1 also checks that a layer change takes effect at the
    // next Sample.
    Play("B", 0.5f, 0, 0.7f);
    animation->Sample();
    ExpectPosition(*bone, model["blend same"], 2);
}

// Weight is used up per bone, not per component. High has full weight on the upper layer but no
// curve for Bone, so B is alone there and its 0.5 is normalised to 1.
TEST_F(BlendFixture, ABoneOnlyTheLowerLayerAnimatesIsFullyPosedByIt)
{
    Make({ClipWith("High", "Other", CurveA()), ClipWith("B", "Bone", CurveB())});
    Play("High", 1.0f, 1, 0.4f);
    Play("B", 0.5f, 0, 0.7f);
    animation->Sample();
    // The expectation comes straight from the curve rather than the model, since the bone should
    // hold exactly B's value: x = 2.873 at 0.7 s.
    const Vector3f expected = CurveB().EvaluateClamp(0.7f);
    EXPECT_NEAR(TransformOf(*bone).GetLocalPosition().x, expected.x, 1e-6f);
    EXPECT_NEAR(TransformOf(*bone).GetLocalPosition().y, expected.y, 1e-6f);
    ExpectPosition(*other, model["blend lone"], 1);
    EXPECT_EQ(animation->GetActiveStateCount(), 2);
}

// q1 turns 45 degrees about Y; q2 is a turn of 90 degrees about Y with all components negated.
// Their dot product is about -0.92, so one must be flipped before summing. Equal weights then give
// 67.5 degrees; summed as they stand, the two would largely cancel and point elsewhere.
TEST_F(BlendFixture, OppositeSignQuaternionsBlendTheShortWay)
{
    const Quaternionf q1(0.0f, 0.3826834f, 0.0f, 0.9238795f), q2(0.0f, -0.7071068f, 0.0f, -0.7071068f);
    Make({RotationClip("Q1", "Bone", {{0.0f, q1}, {1.0f, q1}}), RotationClip("Q2", "Bone", {{0.0f, q2}, {1.0f, q2}})});
    Play("Q1", 0.5f, 0, 0.5f);
    Play("Q2", 0.5f, 0, 0.5f);
    animation->Sample();
    ExpectRotation(*bone, model["rotation"]);
    EXPECT_EQ(animation->GetTransformChangedMask(), 2u);
}

// The clip goes from identity to a 90 degree turn about Y, so at 1.0 s its delta from the first
// key is that whole turn. The weight of 2 is capped at 1, so the turn is applied once, not twice.
TEST_F(BlendFixture, AnAdditiveStateCountsAtMostOnceAndAccumulatesOnAnUnblendedBone)
{
    const Quaternionf q2(0.0f, -0.7071068f, 0.0f, -0.7071068f);
    Make({RotationClip("Add", "Bone", {{0.0f, Quaternionf(0, 0, 0, 1)}, {1.0f, q2}})});
    // A start pose other than identity shows that the delta is added to what the bone already
    // holds instead of replacing it.
    TransformOf(*bone).SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.3826834f, 0.9238795f));
    AnimationState& state = Play("Add", 2.0f, 0, 1.0f);
    state.SetBlendMode(1);
    animation->Sample();
    ExpectRotation(*bone, model["additive"]);
    // Time has not moved, yet the pose changes: no blended state rewrites the bone first, so the
    // same 90 degrees land on the previous result and the two passes add up to 180.
    animation->Sample();
    ExpectRotation(*bone, model["additive2"]);
}

// Clip i holds Bone at x = i, so the mean tells which states took part: x = 0 to 31 sum to 496 and
// give 15.5, while counting the 33rd as well would give 528 / 33 = 16.
TEST_F(BlendFixture, ThirtyTwoPlayingStatesStayCachedAndOneMoreBehindThemCutsOver)
{
    std::vector<AnimationClip*> list;
    double sumX = 0.0;
    for (int i = 0; i < 33; ++i)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "S%02d", 32 - i);  // listed in the blending order (names descending)
        const float x = float(i);
        if (i < 32)
            sumX += x;
        list.push_back(ClipWith(name, "Bone", LinearVectorCurve({{0.0f, Vector3f(x, 0, 0)}, {1.0f, Vector3f(x, 0, 0)}})));
    }
    clips = list;
    // The clips are in a vector built at run time, which cannot become an initializer list, so
    // they are appended by hand and the states are built explicitly afterwards.
    animation = AddAnimation(*root, {});
    for (AnimationClip* clip : list)
        animation->GetClips().push_back(PPtr<AnimationClip>(clip));
    animation->BuildAnimationStates();
    ASSERT_EQ(animation->GetStateCount(), 33);
    // 32 playing and a stopped 33rd behind them: the 32 fill the cache before the end of the list,
    // so the general path poses the bone and the cache is left as it was (empty).
    for (int i = 0; i < 32; ++i)
        Play(list[size_t(i)]->GetName(), 1.0f, 0, 0.5f);
    animation->Sample();
    EXPECT_EQ(animation->GetActiveStateCount(), 0) << "the general path leaves the cache alone";
    EXPECT_NEAR(TransformOf(*bone).GetLocalPosition().x, sumX / 32.0, 1e-4);
    // Without the 33rd the 32nd is the last state: the cached path takes all 32.
    animation->RemoveClip(*list.back());
    ASSERT_EQ(animation->GetStateCount(), 32);
    // The first pass already left the right value in the bone; clearing it makes sure the second
    // pass writes the pose itself.
    TransformOf(*bone).SetLocalPosition(Vector3f(0, 0, 0));
    animation->Sample();
    EXPECT_EQ(animation->GetActiveStateCount(), 32);
    EXPECT_NEAR(TransformOf(*bone).GetLocalPosition().x, sumX / 32.0, 1e-4);
}

// The blend works in runs of curves and of state samples; a pass longer than a run, and one curve
// with more contributing states than a run holds, pose every bone as the plain weighted mean
// (worked out here in double) would.
TEST_F(BlendFixture, PassesLongerThanABlendRunPoseEveryBone)
{
    struct Case
    {
        int states, bones;
    };
    // The first case gives one bone 150 contributing states; the second gives 20 bones a position
    // and a rotation curve each, 40 bound curves in all.
    for (const Case c : {Case{150, 1}, Case{3, 20}})
    {
        SCOPED_TRACE(c.states);
        GameObject* rig = MakeNode("Rig", root);
        std::vector<GameObject*> bones;
        for (int b = 0; b < c.bones; ++b)
            bones.push_back(MakeNode(("B" + std::to_string(b)).c_str(), rig));
        std::vector<AnimationClip*> list;
        for (int i = 0; i < c.states; ++i)
        {
            AnimationClip* clip = NewObject<AnimationClip>();
            clip->SetName(("S" + std::to_string(i)).c_str());
            clip->SetLegacy(true);
            clip->SetWrapMode(kWrapClampForever);
            for (int b = 0; b < c.bones; ++b)
            {
                // Every state holds a constant pose. `half` is half the turn about Y and stays
                // below 0.15 rad, so all quaternions lie close together, none needs its sign
                // flipped, and the plain sum below is a valid expectation.
                const float x = float(i + 10 * b), half = 0.001f * float(i + b);
                Vector3Curve& move = clip->GetPositionCurves().emplace_back();
                move.path = ("B" + std::to_string(b)).c_str();
                move.curve = LinearVectorCurve({{0.0f, Vector3f(x, 1, -x)}, {1.0f, Vector3f(x, 1, -x)}});
                QuaternionCurve& turn = clip->GetRotationCurves().emplace_back();
                turn.path = move.path;
                const Quaternionf q(0.0f, std::sin(half), 0.0f, std::cos(half));
                turn.curve = QuaternionCurveOf({{0.0f, q}, {1.0f, q}});
            }
            clip->NotifyModified();
            list.push_back(clip);
        }
        clips = list;
        animation = AddAnimation(*rig, {});
        for (AnimationClip* clip : list)
            animation->GetClips().push_back(PPtr<AnimationClip>(clip));
        animation->BuildAnimationStates();
        for (AnimationClip* clip : list)
            Play(clip->GetName(), 1.0f, 0, 0.5f);
        animation->Sample();
        for (int b = 0; b < c.bones; ++b)
        {
            double x = 0.0, qy = 0.0, qw = 0.0;
            for (int i = 0; i < c.states; ++i)
            {
                x += double(i + 10 * b) / c.states;
                qy += std::sin(0.001 * (i + b)) / c.states;
                qw += std::cos(0.001 * (i + b)) / c.states;
            }
            // The averaged quaternion is slightly shorter than 1, so it is normalised before the
            // comparison, as the blended rotation is. For positions no such step is needed: bone 0
            // of the 150 states averages 74.5, bone 19 of the 3 states averages 191.
            const double length = std::sqrt(qy * qy + qw * qw);
            const Vector3f p = TransformOf(*bones[size_t(b)]).GetLocalPosition();
            const Quaternionf q = TransformOf(*bones[size_t(b)]).GetLocalRotation();
            EXPECT_NEAR(p.x, x, 1e-3);
            EXPECT_NEAR(p.y, 1.0, 1e-5);
            EXPECT_NEAR(p.z, -x, 1e-3);
            EXPECT_NEAR(q.y, qy / length, 1e-5);
            EXPECT_NEAR(q.w, qw / length, 1e-5);
        }
        DestroyNode(rig);
        for (AnimationClip* clip : list)
            DestroySingleObject(clip);
        // These clips are already destroyed; with the list emptied, TearDown does not destroy them
        // a second time.
        clips.clear();
    }
}

// One clip drives a float and a bool of the same component with the same line from 0 to 2 over one
// second, so at 0.25 s both receive 0.5: the float stores it, and the bool becomes true because
// the value is not near zero.
TEST_F(BlendFixture, FloatAndBoolMembersAreWrittenAndTheirOwnerHearsOncePerPass)
{
    LegacyTestComponent* target = NewObject<LegacyTestComponent>();
    bone->AddComponentInternal(target);
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName("Props");
    clip->SetLegacy(true);
    clip->SetWrapMode(kWrapLoop);
    for (const char* attribute : {"m_Amount", "m_On"})
    {
        FloatCurve& record = clip->GetFloatCurves().emplace_back();
        record.path = "Bone";
        record.classID = kClassIDLegacyTestComponent;
        record.attribute = attribute;
        record.curve = LinearFloatCurve({{0.0f, 0.0f}, {1.0f, 2.0f}});
    }
    clip->NotifyModified();
    Make({clip});
    Play("Props", 1.0f, 0, 0.25f);
    // Drops the calls recorded while the component was being set up, so that the list afterwards
    // holds only what Sample caused.
    target->awakeModes.clear();
    animation->Sample();
    EXPECT_NEAR(target->m_Amount, 0.5f, 1e-6f);
    EXPECT_TRUE(target->m_On);
    // Comparing the whole vector checks the number of calls as well as their mode: two members
    // were written, but the owner is told once.
    EXPECT_EQ(target->awakeModes, std::vector<int>{16});
    Play("Props", 1.0f, 0, 0.0004f);
    animation->Sample();
    EXPECT_FALSE(target->m_On) << "0.0008 is within 0.001 of 0";
}

// The two states share a layer but drive different bones, so each bone is posed in full by its own
// state, both before and after Other disappears.
TEST_F(BlendFixture, ADestroyedTargetLeadsToOneRebuildAndTheOtherBonesPlayOn)
{
    Make({ClipWith("A", "Bone", CurveA()), ClipWith("High", "Other", CurveA())});
    Play("A", 1.0f, 0, 0.4f);
    Play("High", 1.0f, 0, 0.4f);
    animation->Sample();
    ASSERT_EQ(animation->GetBoundCurves().size(), 2u);
    DestroyNode(other);
    // The node is gone, so the fixture must not keep a pointer to it; TearDown destroys only the
    // root and what is still below it.
    other = nullptr;
    TransformOf(*bone).SetLocalPosition(Vector3f(0, 0, 0));
    animation->Sample();
    EXPECT_EQ(animation->GetBoundCurves().size(), 1u) << "the destroyed bone's curve stays unbound";
    ExpectPosition(*bone, model["blend lone"], 1);
}
