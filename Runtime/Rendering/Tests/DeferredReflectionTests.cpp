// The deferred reflections' decisions: the probes' draw order, which probe volumes are drawn as a
// full-screen quad or inside out, and the blend distance the pass reads.
#include "RenderingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/RenderLoops/DeferredReflections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
ReflectionProbe& NewOrderedProbe(const Vector3f& size, int importance)
{
    GameObject& go = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
    ReflectionProbe& probe = *static_cast<ReflectionProbe*>(go.QueryComponentImplementation(kClassIDReflectionProbe));
    probe.SetBoxSize(size);
    probe.SetImportance(importance);
    return probe;
}
}  // namespace

TEST(DeferredReflections, ProbesDrawLowerImportanceThenLargerFirst)
{
    ReflectionProbe& small = NewOrderedProbe(Vector3f(1, 1, 1), 1);
    ReflectionProbe& large = NewOrderedProbe(Vector3f(4, -4, 4), 1);  // a negative size counts by its length
    ReflectionProbe& important = NewOrderedProbe(Vector3f(8, 8, 8), 2);
    ReflectionProbe& unimportant = NewOrderedProbe(Vector3f(0.5f, 0.5f, 0.5f), 0);
    std::vector<ReflectionProbe*> probes = {&important, &small, nullptr, &large, &unimportant};
    std::sort(probes.begin(), probes.end(), ReflectionProbeDrawOrder);
    // A missing probe counts as importance 1 and size 0: after the equally important, larger ones.
    const std::vector<ReflectionProbe*> expected = {&unimportant, &large, &small, nullptr, &important};
    EXPECT_EQ(expected, probes);
    EXPECT_FALSE(ReflectionProbeDrawOrder(&small, &small));
    for (ReflectionProbe* probe : {&small, &large, &important, &unimportant})
        DestroyObjectHighLevel(probe->GetGameObjectPtr());
}

TEST(DeferredReflections, VolumeCrossingsAndBlendDistance)
{
    struct Case
    {
        const char* name;
        float distance;
        Vector3f extent;
        float blend;
        bool nearPlane, farPlane;
    };
    // Near plane 0.3, far plane 100; the radius is the length of the extent grown by the blend distance.
    const Case cases[] = {
        {"inside the view's depth range", 10.0f, Vector3f(1, 1, 1), 0.5f, false, false},
        {"the blend distance reaches the near plane", 2.0f, Vector3f(1, 0, 0), 0.75f, true, false},
        {"enclosing the camera and the far plane", 0.0f, Vector3f(100, 100, 100), 0.0f, true, true},
        {"behind the far plane's reach", 99.0f, Vector3f(0.5f, 0.5f, 0.5f), 0.2f, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ReflectionVolumeCrossing crossing = CalculateReflectionVolumeCrossing(c.distance, c.extent, c.blend, 0.3f, 100.0f);
        EXPECT_EQ(c.nearPlane, crossing.nearPlane);
        EXPECT_EQ(c.farPlane, crossing.farPlane);
    }
    EXPECT_FLOAT_EQ(0.001f, ReflectionBlendDistanceSent(0.0f));
    EXPECT_FLOAT_EQ(0.001f, ReflectionBlendDistanceSent(0.0005f));
    EXPECT_FLOAT_EQ(0.25f, ReflectionBlendDistanceSent(0.25f));
}
