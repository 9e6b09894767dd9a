// Run-time clip editing: the SetCurve table (non-legacy refused, component letters, RectTransform
// positions as float curves, removal texts), ClearCurves, the time range and length, event order
// and firing between two times.
#include <gtest/gtest.h>

#include "Animation/AnimationClip.h"
#include "AnimationTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
int gChangedCalls = 0;
void CountChange(AnimationClip* clip, LegacyClipStateList&)
{
    if (clip != nullptr)
        ++gChangedCalls;
}

class ClipEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gChangedCalls = 0;
        gAnimationClipChangedCallback = CountChange;
        clip->SetLegacy(true);
    }
    void TearDown() override { gAnimationClipChangedCallback = nullptr; }
    static AnimationCurve Curve(std::initializer_list<std::pair<float, float>> keys)
    {
        AnimationCurve curve;
        for (const auto& key : keys)
            curve.AddKey(Keyframe(key.first, key.second, 0.0f, 0.0f));
        return curve;
    }
    ScopedObject<AnimationClip> clip;
};

std::vector<float> KeyTimes(const AnimationCurveVec3& curve)
{
    std::vector<float> times;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        times.push_back(curve.GetKey(i).time);
    return times;
}
}  // namespace

TEST_F(ClipEditing, SetCurveFollowsThePropertyTable)
{
    const AnimationCurve y = Curve({{0.0f, 2.0f}, {1.0f, 3.0f}});
    const AnimationCurve x = Curve({{0.5f, 7.0f}});
    const AnimationCurve z = Curve({{2.0f, 9.0f}});
    {
        // Not legacy: refused whatever the property.
        ScopedObject<AnimationClip> modern;
        LogCapture log;
        modern->SetCurve("Arm", 4, 0, "localPosition.y", &y, true);
        EXPECT_EQ(1u, log.Count("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"));
        EXPECT_TRUE(modern->GetPositionCurves().empty());
    }
    {
        LogCapture log;
        clip->SetCurve("Arm", -1, 0, "m_Value", &y, true);
        EXPECT_EQ(1u, log.Count("Can't assign curve because the type does not inherit from Component."));
    }
    // y, then x and z on the same path: one record, keys at the union of the times.
    clip->SetCurve("Arm", 4, 0, "localPosition.y", &y, true);
    clip->SetCurve("Arm", 4, 0, "m_LocalPosition.x", &x, true);
    clip->SetCurve("Arm", 4, 0, "localPosition.z", &z, true);
    ASSERT_EQ(1u, clip->GetPositionCurves().size());
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 1.0f, 2.0f}), KeyTimes(clip->GetPositionCurves()[0].curve));
    EXPECT_EQ(2.0f, clip->GetPositionCurves()[0].curve.GetKey(0).value.y);
    EXPECT_EQ(7.0f, clip->GetPositionCurves()[0].curve.GetKey(1).value.x);
    EXPECT_EQ(3, gChangedCalls);

    // Class 224 positions are float curves; scale defaults the other components to 1.
    clip->SetCurve("Panel", 224, 0, "localPosition.x", &x, true);
    ASSERT_EQ(1u, clip->GetFloatCurves().size());
    EXPECT_EQ(224, clip->GetFloatCurves()[0].classID);
    clip->SetCurve("Panel", 224, 0, "localScale.y", &y, true);
    ASSERT_EQ(1u, clip->GetScaleCurves().size());
    EXPECT_EQ(Vector3f(1, 2, 1), clip->GetScaleCurves()[0].curve.GetKey(0).value);

    // A rotation with the letter q: the message, and an empty record left for the path.
    gChangedCalls = 0;
    {
        LogCapture log;
        clip->SetCurve("Head", 4, 0, "localRotation.q", &y, true);
        EXPECT_EQ(1u, log.Count("Can't assign curve because localRotation.q is not a valid Transform property."));
    }
    ASSERT_EQ(1u, clip->GetRotationCurves().size());
    EXPECT_EQ(0, clip->GetRotationCurves()[0].curve.GetKeyCount());
    EXPECT_EQ(1, gChangedCalls);  // the change still runs

    // Removal: only whole properties; a second removal does nothing and notifies nothing.
    struct Refusal
    {
        const char* name;
        const char* text;
    };
    const Refusal refusals[] = {
        {"localScale.x", "Can't remove individual scale animation curve localScale.x you must remove the entire animation curve with m_LocalScale."},
        {"localRotation.w", "Can't remove individual animation rotation curve localRotation.w you must remove the entire animation curve with m_LocalRotation."},
        {"m_LocalEuler.y", "Can't remove individual rotation animation curve m_LocalEuler.y you must remove the entire animation curve with m_LocalEuler."},
        {"localPosition.z", "Can't remove individual position animation curve localPosition.z you must remove the entire animation curve with m_LocalPosition."},
    };
    for (const Refusal& r : refusals)
    {
        LogCapture log;
        clip->SetCurve("Panel", 4, 0, r.name, nullptr, true);
        EXPECT_EQ(1u, log.Count(r.text)) << r.name;
    }
    gChangedCalls = 0;
    clip->SetCurve("Panel", 224, 0, "localScale", nullptr, true);
    EXPECT_TRUE(clip->GetScaleCurves().empty());
    EXPECT_EQ(1, gChangedCalls);
    clip->SetCurve("Panel", 224, 0, "localScale", nullptr, true);
    EXPECT_EQ(1, gChangedCalls);
    clip->SetCurve("Panel", 224, 0, "localPosition.x", nullptr, true);
    EXPECT_TRUE(clip->GetFloatCurves().empty());
    clip->SetCurve("Panel", 224, 0, "localPosition.x", nullptr, true);
    EXPECT_EQ(2, gChangedCalls);

    // A curve change leaves no runtime data.
    clip->EnsureMuscleClip();
    ASSERT_NE(nullptr, clip->GetMuscleClip());
    clip->SetCurve("Arm", 4, 0, "localPosition.y", &z, true);
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
    clip->ClearCurves();
    EXPECT_TRUE(clip->GetPositionCurves().empty());
    EXPECT_TRUE(clip->GetRotationCurves().empty());
}

TEST_F(ClipEditing, RangeAndLength)
{
    EXPECT_EQ(std::make_pair(0.0f, 0.0f), clip->GetRange());  // new: not yet computed
    clip->NotifyModified();
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), clip->GetRange());  // nothing to span
    EXPECT_EQ(1.0f, clip->GetLength());
    const AnimationCurve keys = Curve({{2.0f, 0.0f}, {5.0f, 1.0f}});
    clip->SetCurve("", 108, 0, "m_Intensity", &keys, true);
    EXPECT_EQ(std::make_pair(2.0f, 5.0f), clip->GetRange());
    EXPECT_EQ(5.0f, clip->GetLength());  // the stop, not stop − start

    // An object-reference curve counts one frame past its last key.
    ScopedObject<AnimationClip> sprites;
    sprites->SetSampleRate(30.0f);
    PPtrCurve& curve = sprites->GetPPtrCurves().emplace_back();
    curve.curve.push_back(PPtrKeyframe{0.5f, PPtr<Object>()});
    curve.curve.push_back(PPtrKeyframe{1.0f, PPtr<Object>()});
    sprites->NotifyModified();
    EXPECT_FLOAT_EQ(0.5f, sprites->GetRange().first);
    EXPECT_FLOAT_EQ(1.0333333f, sprites->GetRange().second);

    // The frame-rate check: 0 and -1 refused with the message, 0.00001 taken.
    LogCapture log;
    sprites->SetSampleRate(0.0f);
    sprites->SetSampleRate(-1.0f);
    EXPECT_EQ(2u, log.Count("Framerate of 0 or less is not allowed"));
    EXPECT_EQ(30.0f, sprites->GetSampleRate());
    sprites->SetSampleRate(0.00001f);
    EXPECT_EQ(0.00001f, sprites->GetSampleRate());
}

namespace
{
std::vector<std::string> gSent;
void RecordEvent(const AnimationEvent& event, Object*, void*, void*) { gSent.push_back(event.functionName.c_str()); }

AnimationEvent Event(float time, const char* name)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = name;
    return event;
}

// What the event's script does to the clip it came from.
AnimationClip* gEditedClip = nullptr;
enum class EventScript { kAddsEvents, kDestroysTheClip, kDestroysTheTarget };
EventScript gEventScript = EventScript::kAddsEvents;
Object* gEventTarget = nullptr;
void EditingEvent(const AnimationEvent& event, Object*, void*, void*)
{
    gSent.push_back(event.functionName.c_str());
    if (gEventScript == EventScript::kAddsEvents)
        for (int i = 0; i < 64; ++i)
            gEditedClip->AddEvent(Event(0.1f * float(i % 10), "added"));
    else if (gEventScript == EventScript::kDestroysTheClip && gEditedClip != nullptr)
    {
        DestroySingleObject(gEditedClip);
        gEditedClip = nullptr;
    }
    else if (gEventScript == EventScript::kDestroysTheTarget && gEventTarget != nullptr)
    {
        DestroySingleObject(gEventTarget);
        gEventTarget = nullptr;
    }
}
}  // namespace

// An event's script may edit the clip's events or destroy the clip or the target: the walk goes on
// over the events it started with, and ends once the clip or the target is gone.
TEST(ClipEvents, AScriptThatEditsOrDestroysTheClipEndsOrKeepsTheWalk)
{
    gAnimationEventSender = EditingEvent;
    const AnimationEvent events[] = {Event(0.2f, "a"), Event(0.4f, "b"), Event(0.6f, "c")};
    struct Case
    {
        EventScript script;
        float from, to;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {EventScript::kAddsEvents, 0.0f, 1.0f, {"a", "b", "c"}},
        {EventScript::kAddsEvents, 1.0f, 0.0f, {"c", "b", "a"}},
        {EventScript::kDestroysTheClip, 0.0f, 1.0f, {"a"}},
        {EventScript::kDestroysTheClip, 1.0f, 0.0f, {"c"}},
        {EventScript::kDestroysTheTarget, 0.0f, 1.0f, {"a"}},
    };
    for (const Case& c : cases)
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        clip->SetLegacy(true);
        clip->SetEvents(events, 3);
        gEditedClip = clip;
        gEventScript = c.script;
        gEventTarget = NewObject<AnimationClip>();
        gSent.clear();
        clip->FireAnimationEvents(c.from, c.to, gEventTarget, nullptr, nullptr, 0);
        EXPECT_EQ(c.sent, gSent) << int(c.script) << " " << c.from;
        if (gEditedClip != nullptr)
            DestroySingleObject(gEditedClip);
        if (gEventTarget != nullptr)
            DestroySingleObject(gEventTarget);
    }
    gEditedClip = nullptr;
    gAnimationEventSender = nullptr;
}

TEST_F(ClipEditing, EventsStayInTimeOrderAndFireBetweenTwoTimes)
{
    const AnimationEvent initial[] = {Event(0.5f, "b"), Event(0.2f, "a"), Event(0.5f, "c")};
    clip->SetEvents(initial, 3);
    clip->AddEvent(Event(0.5f, "new"));
    ASSERT_EQ(4u, clip->GetEvents().size());
    EXPECT_EQ("new", std::string(clip->GetEvents()[1].functionName.c_str()));  // before the equal times
    EXPECT_EQ(0.2f, clip->GetEvents()[0].time);

    gAnimationEventSender = RecordEvent;
    struct Firing
    {
        float from, to;
        uint8_t flag;
        std::vector<std::string> sent;
    };
    const Firing firings[] = {
        {0.5f, 0.5f, 0, {}},                         // equal times: none
        {0.2f, 0.5f, 0, {"new", "b", "c"}},          // the from time excluded, the to time included
        {0.0f, 0.3f, 1, {}},                         // forward with the flag byte set
        {0.6f, 0.2f, 0, {"c", "b", "new"}},          // backward: (to, from], descending
    };
    for (const Firing& f : firings)
    {
        gSent.clear();
        clip->FireAnimationEvents(f.from, f.to, nullptr, nullptr, nullptr, f.flag);
        EXPECT_EQ(f.sent, gSent) << f.from << " → " << f.to;
    }

    // A looping clip of duration 1: 0.9 → 1.1 fires the event at 0.05 once (at 1.05).
    ScopedObject<AnimationClip> looping;
    ClipMuscleConstant& constant = looping->EnsureMuscleClip();
    constant.m_LoopTime = true;
    const AnimationEvent step[] = {Event(0.05f, "step")};
    looping->SetEvents(step, 1);
    gSent.clear();
    looping->FireAnimationEvents(0.9f, 1.1f, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(std::vector<std::string>{"step"}, gSent);
    // Duration 0 or not finite: one walk, bounded.
    for (float stop : {0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        constant.m_StopTime = stop;
        gSent.clear();
        looping->FireAnimationEvents(0.0f, 1e9f, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(std::vector<std::string>{"step"}, gSent) << stop;
    }
    gAnimationEventSender = nullptr;
}
