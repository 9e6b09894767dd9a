// Sampling a clip onto a game object that has an Animator: the Animator samples the clip (its
// runtime data) unless it refuses, and then the clip's legacy curves are written instead.
#include "AnimatorTestSupport.h"

#include "Animation/Scripting/ClipSampling.h"

namespace
{
// Runtime data holding the cube's local position (1.5, 2.5, 3.5); legacy curves holding (7, 8, 9).
void FillTwoFormClip(AnimationClip& clip)
{
    ClipDescription d;
    d.constants = {1.5f, 2.5f, 3.5f};
    d.bindings = {Binding(ParameterId("Cube"), kTransformPosition, 4)};
    FillRuntimeClip(clip, d);
    clip.GetMuscleClip()->m_StopTime = 1.0f;
    Vector3Curve& legacy = clip.GetPositionCurves().emplace_back();
    legacy.path = "Cube";
    legacy.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(7, 8, 9), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    legacy.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(7, 8, 9), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    clip.NotifyModified();
}
}  // namespace

TEST_F(AnimatorOnCube, GameObjectSamplingAsksTheAnimatorFirst)
{
    ScopedObject<AnimationClip> clip;
    FillTwoFormClip(*clip);
    struct Case
    {
        bool controller, legacy;
        Vector3f expected;
    };
    // Without a controller, or with a legacy clip, the Animator refuses and the curves are written.
    const Case cases[] = {{false, false, Vector3f(7, 8, 9)}, {true, true, Vector3f(7, 8, 9)}, {true, false, Vector3f(1.5f, 2.5f, 3.5f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "controller " << c.controller << " legacy " << c.legacy);
        if (c.controller && animator->GetRuntimeAnimatorController() == nullptr)
            UseController();
        clip->SetLegacy(c.legacy);
        cube->QueryComponentTransform()->SetLocalPosition(Vector3f(0, 0, 0));
        SampleAnimation(*mover, *clip, 0.5f);
        EXPECT_EQ(c.expected, CubePosition());
    }
}
