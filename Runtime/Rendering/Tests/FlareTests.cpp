// Lens flares: the asset's image rectangles per layout, its reset and stored element list, the
// manager's records and per-camera visibility (fading in and out, far and directional sources),
// the element sprite, and the records lights and LensFlare components keep.
#include "RenderingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Lighting/Flare.h"
#include "Rendering/Lighting/Light.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(Flare, ImageRectanglesFollowTheLayouts)
{
    // The inset differs in u and v, so swapping the two axes would change the results.
    const Vector2f h(0.01f, 0.02f);
    struct Case
    {
        int layout;
        uint32_t image;
        float ua, va, ub, vb;
    };
    // Each expected rectangle is an image cell pulled in by h. Layout 4 is a three-by-three grid:
    // image 5 is column 5 % 3 = 2, row 5 / 3 = 1, so the cell runs from (2/3, 1/3) to (1, 2/3)
    // before the inset. In layout 1, images 0 and 2 are inset at the high corner only, while image
    // 10 is inset at both.
    const Case cases[] = {
        {3, 3, 0.5f + 0.01f, 0.5f + 0.02f, 1.0f - 0.01f, 1.0f - 0.02f},    // two-by-two grid
        {0, 2, 0.5f + 0.01f, 0.5f + 0.02f, 1.0f - 0.01f, 0.75f - 0.02f},   // one large, four small
        {0, 0, 0.01f, 0.02f, 0.99f, 0.48f},
        {1, 0, 0.0f, 0.0f, 1.0f - 0.01f, 0.5f - 0.02f},                    // no inset at the low corner
        {1, 2, 0.0f, 0.75f, 0.5f - 0.01f, 1.0f - 0.02f},
        {1, 10, 0.75f + 0.01f, 0.875f + 0.02f, 1.0f - 0.01f, 1.0f - 0.02f},
        {2, 0, 0.01f, 0.02f, 0.99f, 0.98f},                                // single image
        {4, 5, 2.0f / 3.0f + 0.01f, 1.0f / 3.0f + 0.02f, 1.0f - 0.01f, 2.0f / 3.0f - 0.02f},
    };
    for (const Case& c : cases)
    {
        Vector2f low, high;
        GetFlareElementUVRect(c.layout, c.image, h, low, high);
        EXPECT_NEAR(c.ua, low.x, 1e-6f) << c.layout << " " << c.image;
        EXPECT_NEAR(c.va, low.y, 1e-6f) << c.layout << " " << c.image;
        EXPECT_NEAR(c.ub, high.x, 1e-6f) << c.layout << " " << c.image;
        EXPECT_NEAR(c.vb, high.y, 1e-6f) << c.layout << " " << c.image;
    }
}

// Writes a changed flare to memory and reads it into a freshly reset one, so a difference between
// the two shows a field that does not survive the round trip.
TEST(Flare, ResetAndTheStoredElementList)
{
    Flare* flare = NewObject<Flare>();
    flare->Reset();
    ASSERT_EQ(1u, flare->m_Elements.size());
    EXPECT_EQ(0.5f, flare->m_Elements[0].m_Size);
    EXPECT_TRUE(flare->m_Elements[0].m_UseLightColor && flare->m_Elements[0].m_Zoom && flare->m_Elements[0].m_Fade);
    EXPECT_FALSE(flare->m_Elements[0].m_Rotate);
    EXPECT_TRUE(flare->m_UseFog);
    // Elements 1 and 2 are new defaults. Only 2 is changed below, so the copy is checked for both
    // an edited and an untouched element.
    flare->m_Elements.resize(3);
    flare->m_Elements[2].m_ImageIndex = 7;
    flare->m_Elements[2].m_Position = 1.5f;
    flare->m_TextureLayout = 4;
    // The buffer is declared outside both blocks because the reader works on the bytes the writer
    // left in it.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter provider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        flare->VirtualRedirectTransfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    Flare* copy = NewObject<Flare>();
    // The copy starts with the single element of a reset, so reading three has to grow its list.
    copy->Reset();
    {
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        copy->VirtualRedirectTransfer(reader);
        // The reader must end exactly at the last byte; a field written but not read, or read at
        // another size, would break this.
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    }
    // The list grows to the stored length, default elements overwritten by the stored ones.
    ASSERT_EQ(3u, copy->m_Elements.size());
    EXPECT_EQ(7u, copy->m_Elements[2].m_ImageIndex);
    EXPECT_EQ(1.5f, copy->m_Elements[2].m_Position);
    EXPECT_TRUE(copy->m_Elements[1].m_Fade);
    EXPECT_EQ(4, copy->m_TextureLayout);
    DestroySingleObject(flare);
    DestroySingleObject(copy);
}

TEST(Flare, VisibilityFadesInAndOutAtItsSpeed)
{
    struct Case
    {
        Vector3f viewport;
        bool directional;
        bool hit;
        float before, step, after;
    };
    // The viewport's z is compared with the far distance of 100 passed below. Fading in adds the
    // whole step and fading out takes half of it: at the edge, 0.5 - 0.25 / 2 = 0.375. Results
    // stay within 0 and 1, so 0.9 + 0.25 gives 1 and the occluded 0.1 - 0.125 gives 0.
    const Case cases[] = {
        {Vector3f(0.5f, 0.5f, 10), false, false, 0.0f, 0.25f, 0.25f},   // fades in
        {Vector3f(0.5f, 0.5f, 10), false, false, 0.9f, 0.25f, 1.0f},    // up to 1
        {Vector3f(0.5f, 0.5f, 200), false, false, 1.0f, 0.25f, 0.875f}, // beyond the far distance: out at half speed
        {Vector3f(0.5f, 0.5f, 200), true, false, 0.5f, 0.25f, 0.75f},   // directional ignores it
        {Vector3f(1.0f, 0.5f, 10), false, false, 0.5f, 0.25f, 0.375f},  // the edge is outside
        {Vector3f(0.5f, 0.5f, 10), false, true, 0.1f, 0.25f, 0.0f},     // occluded
        {Vector3f(0.5f, 0.5f, 10), false, false, 0.0f, 3.0f, 1.0f},     // a step of the fade speed jumps
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.after, StepFlareVisibility(c.before, c.viewport, c.directional, 100.0f, c.hit, c.step))
            << c.viewport.x << " " << c.viewport.z << " " << c.directional;
}

TEST(Flare, RecordsAreReusedAndCamerasStartAtZero)
{
    FlareManager& m = GetFlareManager();
    // Earlier tests may have left records in the shared manager, so the count is compared with
    // this start value and not with a fixed number.
    const size_t before = m.GetRecords().size();
    Camera& camera = NewCamera();
    // The camera joins before the source exists, so its visibility list has to grow when the
    // source registers.
    m.AddCamera(&camera);
    GameObject& go = CreateGameObject("Flare Source", "LensFlare", nullptr);
    LensFlare& lens = *static_cast<LensFlare*>(go.QueryComponentImplementation(kClassIDLensFlare));
    const int handle = lens.GetHandle();
    ASSERT_GE(handle, 0);
    // A handle indexes both the records and each camera's visibility list, so the two must keep
    // the same length.
    ASSERT_EQ(m.GetRecords().size(), m.GetVisibility(&camera)->size());
    lens.SetBrightness(0.75f);
    EXPECT_EQ(0.75f, m.GetRecords()[(size_t)handle].brightness);
    EXPECT_EQ(6u, m.GetRecords()[(size_t)handle].ignoredLayers);
    // Disabling gives up the handle but leaves the record in its place, marked unused, so the
    // handles of other sources stay valid.
    lens.SetEnabled(false);
    EXPECT_EQ(-1, lens.GetHandle());
    EXPECT_EQ(0, m.GetRecords()[(size_t)handle].inUse);
    lens.SetEnabled(true);
    // Enabling again takes the freed slot, which is why the handle is the same as before.
    EXPECT_EQ(handle, lens.GetHandle());
    EXPECT_EQ(0.0f, (*m.GetVisibility(&camera))[(size_t)handle]);
    // At most one record was added for the two registrations. It can be none, if a slot was
    // already free at the start.
    EXPECT_LE(m.GetRecords().size(), before + 1);
    m.RemoveCamera(&camera);
    EXPECT_EQ(nullptr, m.GetVisibility(&camera));
    DestroyObjectHighLevel(&go);
    DestroyCamera(camera);
}

TEST(Flare, ElementsSitOnTheLineToTheScreenCentre)
{
    // Light colour, zoom and rotation are off, so position, size and the element's own colour
    // alone shape the sprite.
    FlareElement e;
    e.m_Position = 0.5f;
    e.m_Size = 2.0f;
    e.m_Color = ColorRGBAf(1, 1, 1, 1);
    e.m_UseLightColor = false;
    e.m_Zoom = false;
    e.m_Rotate = false;
    FlareVertex v[4];
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    // A source at view position (4, 2, -10): the element's centre at (2, 1, -10).
    BuildFlareElementVertices(e, 1.0f, ColorRGBAf(1, 1, 1, 1), 2, Vector3f(4, 2, -10), Vector2f(0, 0), identity, false, false, v);
    // Vertices 0 and 2 are opposite corners, so their midpoint is the centre. The element moves
    // halfway to the view axis in x and y and keeps the source's depth.
    const Vector3f centre = (v[0].position + v[2].position) * 0.5f;
    EXPECT_NEAR(2.0f, centre.x, 1e-5f);
    EXPECT_NEAR(1.0f, centre.y, 1e-5f);
    EXPECT_NEAR(-10.0f, centre.z, 1e-5f);
    // Size 2 × depth 10 × 0.01 = 0.2 each way, whatever the distance.
    EXPECT_NEAR(0.4f * std::sqrt(2.0f), Magnitude(v[2].position - v[0].position), 1e-5f);
    EXPECT_EQ(255, v[0].color.r);
    // Corner 0 has the texture coordinates (0, 1) and corner 2 has (1, 0), so v falls from the
    // first corner to the opposite one.
    EXPECT_EQ(0.0f, v[0].u);
    EXPECT_EQ(1.0f, v[0].v);
    EXPECT_EQ(1.0f, v[2].u);
    EXPECT_EQ(0.0f, v[2].v);
}

TEST(Flare, LightsWithAFlareRegisterASource)
{
    Flare* flare = NewObject<Flare>();
    flare->Reset();
    GameObject& go = CreateGameObject("Flare Light", "Light", nullptr);
    Light& light = *static_cast<Light*>(go.QueryComponentImplementation(kClassIDLight));
    EXPECT_EQ(-1, light.GetFlareHandle());
    // The type is set before the flare, so the light is already directional when its source is
    // registered.
    light.SetType(kLightDirectional);
    light.SetFlare(flare->GetInstanceID());
    const int handle = light.GetFlareHandle();
    ASSERT_GE(handle, 0);
    const FlareRecord& record = GetFlareManager().GetRecords()[(size_t)handle];
    EXPECT_EQ(flare->GetInstanceID(), record.flare);
    EXPECT_EQ(1, record.directional);
    EXPECT_EQ(6u, record.ignoredLayers);
    // For a directional light the record's position holds a direction, here that of an unrotated
    // object.
    EXPECT_FLOAT_EQ(1.0f, record.position.z);  // the forward direction
    // Clearing the flare releases the handle while the light itself stays alive.
    light.SetFlare(0);
    EXPECT_EQ(-1, light.GetFlareHandle());
    DestroyObjectHighLevel(&go);
    DestroySingleObject(flare);
}

TEST(Flare, BatchesHoldAtMost64ElementsAndFlaresOver64AreSplit)
{
    struct Case
    {
        const char* what;
        std::vector<int> counts;
        std::vector<int> batches;
    };
    // A batch closes when the next flare would take it over 64: 40 + 30 = 70, so 30 starts a new
    // one. A flare over 64 is cut into full batches and its remainder stays open: after 10 closes,
    // 130 gives 64, 64 and 2, and the last flare's 2 join that remainder to make 4.
    const Case cases[] = {
        {"small flares share a batch", {3, 5, 7}, {15}},
        {"a flare that does not fit starts the next batch", {40, 30}, {40, 30}},
        {"exactly 64 fit", {60, 4, 1}, {64, 1}},
        {"one flare of 70 fills a batch and continues", {70}, {64, 6}},
        {"a large flare after a small one", {10, 130, 2}, {10, 64, 64, 4}},
        {"flares without elements add nothing", {0, 2, 0}, {2}},
        {"none", {}, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<int> batches;
        SplitFlareBatches(c.counts, batches);
        EXPECT_EQ(c.batches, batches) << c.what;
        // The sums show that splitting neither loses nor repeats an element.
        int total = 0, expected = 0;
        for (int b : batches)
        {
            EXPECT_LE(b, 64) << c.what;
            total += b;
        }
        for (int n : c.counts)
            expected += n;
        EXPECT_EQ(expected, total) << c.what;
    }
}

TEST(Flare, ConsecutiveFlaresWithTheSameTextureShareADraw)
{
    // These addresses point to no real textures, so merging may compare the pointers but must not
    // read through them.
    Texture* a = reinterpret_cast<Texture*>(uintptr_t(0x1000));
    Texture* b = reinterpret_cast<Texture*>(uintptr_t(0x2000));
    std::vector<FlareDrawRun> runs;
    // Two flares with one texture: one draw of both.
    MergeFlareDrawRuns({a, a}, {2, 3}, runs);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(a, runs[0].texture);
    EXPECT_EQ(0u, runs[0].firstVertex);
    // Each element has four vertices: (2 + 3) * 4 = 20.
    EXPECT_EQ(20u, runs[0].vertexCount);
    // Another texture between them: three draws, each starting where the last ended.
    MergeFlareDrawRuns({a, b, a}, {2, 1, 3}, runs);
    // The two flares using a are not joined across b, so the drawing order is kept. The same
    // vector is passed again, and the earlier run must not remain in it.
    ASSERT_EQ(3u, runs.size());
    const Texture* textures[3] = {a, b, a};
    // Counts of 2, 1 and 3 elements give 8, 4 and 12 vertices, so the runs start at 0, 8 and 8 + 4
    // = 12.
    const uint32_t first[3] = {0, 8, 12}, count[3] = {8, 4, 12};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(textures[i], runs[(size_t)i].texture) << i;
        EXPECT_EQ(first[i], runs[(size_t)i].firstVertex) << i;
        EXPECT_EQ(count[i], runs[(size_t)i].vertexCount) << i;
    }
}
