// Halos: the manager's handles, the camera's batches (culling by depth and layer, 64 a batch), the
// fade near the camera, the strip of one halo, and the records lights and Halo components keep.
#include "RenderingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Math/ColorSpaceConversion.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Lighting/Halo.h"
#include "Rendering/Lighting/Light.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A halo manager for one test.
struct HaloManagerScope
{
    // Creation and destruction are tied to the scope, so the manager is also destroyed when an
    // ASSERT leaves the test early. Get may be used only while the scope is alive.
    HaloManagerScope() { CreateHaloManager(); }
    ~HaloManagerScope() { DestroyHaloManager(); }
    HaloManager& Get() { return *GetHaloManagerPtr(); }
};

// The three colour channels differ, so a swapped channel shows up. Each record gets handle 1, so
// handles do not tell the records of a list apart. The default mask of 1 is the bit of layer 0.
HaloRecord HaloAt(const Vector3f& position, float size, uint32_t layerMask = 1)
{
    HaloRecord record;
    record.position = position;
    record.color = ColorRGBA32(200, 100, 50, 255);
    record.size = size;
    record.handle = 1;
    record.layerMask = layerMask;
    return record;
}

// A camera at the origin looking down +z: view depth = -z.
Matrix4x4f LookDownZ()
{
    Matrix4x4f view;
    view.SetScale(Vector3f(1, 1, -1));
    return view;
}
}  // namespace

TEST(Halo, HandlesFollowTheLastRecordAndStartAgainWhenEmpty)
{
    HaloManagerScope scope;
    HaloManager& m = scope.Get();
    EXPECT_EQ(1, m.AddHalo());
    EXPECT_EQ(2, m.AddHalo());
    EXPECT_EQ(3, m.AddHalo());
    // Removing 2 leaves 1 and 3 in their order. The next handle is 4, one past the last record,
    // and not the freed 2.
    m.DeleteHalo(2);
    ASSERT_EQ(2u, m.GetRecords().size());
    EXPECT_EQ(1, m.GetRecords()[0].handle);
    EXPECT_EQ(3, m.GetRecords()[1].handle);
    EXPECT_EQ(4, m.AddHalo());
    // Records are found by handle and not by position: handle 3 is at index 1 by now.
    m.UpdateHalo(3, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 7.0f, 8);
    EXPECT_EQ(7.0f, m.GetRecords()[1].size);
    m.UpdateHalo(99, Vector3f(0, 0, 0), ColorRGBA32(), 1.0f, 1);  // no such record: nothing
    m.DeleteHalo(99);
    for (int handle : {1, 3, 4})
        m.DeleteHalo(handle);
    EXPECT_TRUE(m.GetRecords().empty());
    EXPECT_EQ(1, m.AddHalo());
}

TEST(Halo, NearHalosFadeAndTheCameraInsideOneDoesNotDrawIt)
{
    struct Case
    {
        float depth;
        bool drawn;
        int factor;  // 256: unchanged
    };
    // With size 5, a halo is unchanged at twice its size (-10), about half as bright at -7.5, and
    // nearly black but still drawn at exactly its size (-5). Nearer than that, or behind the
    // camera, it is dropped.
    const Case cases[] = {{-10.0f, true, 256}, {-7.5f, true, 129}, {-5.0f, true, 1}, {-4.9f, false, 0}, {3.0f, false, 0}};
    for (const Case& c : cases)
    {
        std::vector<HaloBatch> batches;
        // The view negates z, so a wanted depth of -7.5 needs a halo at z = 7.5.
        CollectHaloBatches({HaloAt(Vector3f(0, 0, -c.depth), 5.0f)}, LookDownZ(), 0xFFFFFFFFu, batches);
        ASSERT_EQ(c.drawn ? 1u : 0u, batches.size()) << c.depth;
        // The batch list is empty for a halo that is not drawn, so the indexing below must not be
        // reached.
        if (!c.drawn)
            continue;
        EXPECT_FLOAT_EQ(c.depth, batches[0].depths[0]);
        // Factors are in 256ths. At depth -7.5 red becomes (200 * 129) >> 8 = 100; at -5 it
        // becomes 200 >> 8 = 0.
        const ColorRGBA32 faded = FadeHaloColor(ColorRGBA32(200, 100, 50, 255), c.depth, 5.0f);
        EXPECT_EQ((200 * c.factor) >> 8, faded.r) << c.depth;
        EXPECT_EQ((100 * c.factor) >> 8, faded.g) << c.depth;
        EXPECT_EQ((255 * c.factor) >> 8, faded.a) << c.depth;
    }
    // A halo on a layer the camera does not render is skipped.
    std::vector<HaloBatch> batches;
    // The halo has only bit 5 and the camera has every bit but 5. At ten times its size away it is
    // too far to be dropped for nearness, so only the layer can exclude it.
    CollectHaloBatches({HaloAt(Vector3f(0, 0, 10), 1.0f, 1u << 5)}, LookDownZ(), ~(1u << 5), batches);
    EXPECT_TRUE(batches.empty());
}

TEST(Halo, SixtyFiveHalosMakeTwoBatches)
{
    std::vector<HaloRecord> records;
    // x holds the index, which makes each record recognisable. At depth -50 with size 1 none of
    // them is dropped.
    for (int i = 0; i < 65; ++i)
        records.push_back(HaloAt(Vector3f((float)i, 0, 50), 1.0f));
    std::vector<HaloBatch> batches;
    CollectHaloBatches(records, LookDownZ(), 0xFFFFFFFFu, batches);
    ASSERT_EQ(2u, batches.size());
    // A halo has 21 vertices, so a full batch is 64 * 21 = 1344 and the one left over gives 21. It
    // has x = 64, so the records keep their order across batches.
    EXPECT_EQ(1344u, batches[0].halos.size() * kHaloVerticesPerHalo);
    EXPECT_EQ(21u, batches[1].halos.size() * kHaloVerticesPerHalo);
    EXPECT_EQ(64.0f, batches[1].halos[0].position.x);
}

// The 21 vertices form a strip that keeps returning to the centre: indices 0, 20 and the odd ones
// are the centre, the even ones from 2 to 18 are the ring.
TEST(Halo, OneHaloIsAFanOfEightTrianglesFacingTheCamera)
{
    HaloVertex v[kHaloVerticesPerHalo];
    const HaloRecord halo = HaloAt(Vector3f(0, 0, 10), 2.0f);
    BuildHaloVertices(halo, -10.0f, Vector3f(0, 0, 0), false, false, v);
    // The centre is pushed 0.333 × size away from the camera.
    const Vector3f K = v[0].position;
    EXPECT_NEAR(0.0f, K.x, 1e-6f);
    EXPECT_NEAR(0.0f, K.y, 1e-6f);
    EXPECT_NEAR(10.0f + 0.666f, K.z, 1e-5f);
    for (int i : {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20})
    {
        EXPECT_EQ(K, v[i].position) << i;
        EXPECT_EQ(0.5f, v[i].u);
        EXPECT_EQ(0.5f, v[i].v);
    }
    // The ring: radius √2·size at the corners, size at the edges, in the plane z = 10.
    const float uv[8][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}};
    // Even k are edge midpoints at distance 2, odd k are corners at 2 * √2, about 2.83. Ring point
    // k is at vertex 2 + 2 * k, so k = 3 is vertex 8.
    for (int k = 0; k < 8; ++k)
    {
        const HaloVertex& r = v[2 + 2 * k];
        EXPECT_NEAR(10.0f, r.position.z, 1e-5f) << k;
        EXPECT_NEAR(k % 2 ? 2.0f * std::sqrt(2.0f) : 2.0f, Magnitude(r.position - Vector3f(0, 0, 10)), 1e-5f) << k;
        EXPECT_EQ(uv[k][0], r.u) << k;
        EXPECT_EQ(uv[k][1], r.v) << k;
        EXPECT_EQ(200, r.color.r);
    }
    // The ninth ring vertex repeats the first; without it the eighth triangle would not close the
    // fan.
    EXPECT_EQ(v[2].position, v[18].position);
    // Linear colours and a blue-first device.
    BuildHaloVertices(halo, -10.0f, Vector3f(0, 0, 0), true, true, v);
    // With a blue-first device the linear red value is expected in b and the linear blue value in
    // r.
    EXPECT_EQ(FloatToByteClamped(GammaToLinearSpace(200 / 255.0f)), v[0].color.b);
    EXPECT_EQ(FloatToByteClamped(GammaToLinearSpace(50 / 255.0f)), v[0].color.r);
}

TEST(Halo, LightsAndHaloComponentsKeepTheirRecords)
{
    // Declared first, so the manager exists before any component asks for a handle and goes only
    // after both game objects are destroyed.
    HaloManagerScope scope;
    GameObject& go = CreateGameObject("Halo Light", "Light", nullptr);
    go.QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    Light& light = *static_cast<Light*>(go.QueryComponentImplementation(kClassIDLight));
    EXPECT_EQ(0, light.GetHaloHandle());
    // A record needs both the enabled light and the halo switch. Turning on the switch while the
    // light is disabled leaves the handle at 0, and enabling the light then creates the record.
    light.SetEnabled(false);
    light.SetDrawHalo(true);
    EXPECT_EQ(0, light.GetHaloHandle());
    light.SetEnabled(true);
    ASSERT_NE(0, light.GetHaloHandle());
    ASSERT_EQ(1u, scope.Get().GetRecords().size());
    // This refers to an element of the manager's list, so it must not be used after
    // SetDrawHalo(false) removes that record.
    const HaloRecord& record = scope.Get().GetRecords()[0];
    // White, intensity 1, strength 0.5 (no render settings) encoded to 0.7354: 188; size range × 0.5.
    EXPECT_EQ(188, record.color.r);
    EXPECT_EQ(5.0f, record.size);
    EXPECT_EQ(Vector3f(1, 2, 3), record.position);
    EXPECT_EQ(1u, record.layerMask);
    light.SetDrawHalo(false);
    EXPECT_EQ(0, light.GetHaloHandle());
    EXPECT_TRUE(scope.Get().GetRecords().empty());

    GameObject& other = CreateGameObject("Halo", "Halo", nullptr);
    Halo& halo = *static_cast<Halo*>(other.QueryComponentImplementation(kClassIDHalo));
    ASSERT_NE(0, halo.GetHandle());
    // The object moves after the component has its handle, so the position found below shows that
    // the record follows the transform.
    other.QueryComponentTransform()->SetPosition(Vector3f(4, 5, 6));
    ASSERT_EQ(1u, scope.Get().GetRecords().size());
    EXPECT_EQ(Vector3f(4, 5, 6), scope.Get().GetRecords()[0].position);
    EXPECT_EQ(5.0f, scope.Get().GetRecords()[0].size);
    EXPECT_EQ(128, scope.Get().GetRecords()[0].color.g);
    halo.SetEnabled(false);
    EXPECT_TRUE(scope.Get().GetRecords().empty());
    DestroyObjectHighLevel(&go);
    DestroyObjectHighLevel(&other);
}
