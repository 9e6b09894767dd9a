// The light component: defaults, consistency repairs, setters, cookie rules, the light manager's
// ring, copy-on-write of the shared record, command buffer slots, and the stored form against
// bytes written independently by Tests/Data/make_lighting_golden.py (with the old versions'
// upgrades).
#include "RenderingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Math/ColorUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CommandBufferEventLists.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightManager.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Textures/RenderTexture.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
dynamic_array<uint8_t> LightGolden(const char* name) { return storedobject::ReadGolden("Runtime/Rendering/Tests/Data/", name); }

// Copies the bytes into a std::vector, which gtest can compare and print inside EXPECT_EQ.
std::vector<uint8_t> LightPlain(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// A light on an active game object (so it registers with the light manager).
Light& NewLight(const char* name = "Light")
{
    // The game object owns the light, so the returned reference stays good until DestroyLight or
    // another call destroys that object.
    GameObject& go = CreateGameObject(name, "Light", nullptr);
    // The cast is unchecked and the result is dereferenced at once, so this relies on
    // CreateGameObject having added the "Light" component.
    return *static_cast<Light*>(go.QueryComponentImplementation(kClassIDLight));
}
// Takes down the whole game object and not just the component, so a Transform reference fetched
// from it must not be used afterwards either.
void DestroyLight(Light& light) { DestroyObjectHighLevel(light.GetGameObjectPtr()); }

// A light outside any game object, for the stored form.
struct LooseLight
{
    Light* light;
    LooseLight()
    {
        light = NewObject<Light>();
        // Puts the defaults in place, so tests can change one value and know the rest. There is no
        // game object here: tests that need a transform or the light manager use NewLight instead.
        light->Reset();
    }
    ~LooseLight() { DestroySingleObject(light); }
};

// Sets just the size and the dimension, which is what the cookie rules are tested with. The caller
// owns the texture and ends it with DestroySingleObject.
RenderTexture* NewCookie(int width, int height, TextureDimension dim)
{
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetDimension(dim);
    return texture;
}

// The active colour space for a scope.
struct ColorSpaceScope
{
    explicit ColorSpaceScope(bool linear)
    {
        // The unary plus turns each captureless lambda into a plain function pointer, so both arms
        // of the conditional have one type.
        SetColorSpaceQueries(linear ? +[](int& space) {
            space = kLinearColorSpace;
            return true;
        }
                                    : +[](int& space) {
                                          space = kGammaColorSpace;
                                          return true;
                                      },
                             [] { return true; });
    }
    // Clears the queries instead of putting back earlier ones, so scopes must not be nested: the
    // end of an inner one would also end the outer one's colour space.
    ~ColorSpaceScope() { SetColorSpaceQueries(nullptr, nullptr); }
};

// Takes the addresses in the order the light manager walks them, so that tests can compare
// identity and position. The pointers are good while the lights live.
std::vector<const Light*> RingOrder()
{
    std::vector<const Light*> order;
    for (const Light& light : GetLightManager())
        order.push_back(&light);
    return order;
}
}  // namespace

TEST(Light, ResetGivesAWhitePointLightAndTheDerivedValues)
{
    LooseLight loose;
    Light& light = *loose.light;
    const LightData& d = light.GetLightData();
    EXPECT_EQ(kLightPoint, light.GetType());
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), light.GetColor());
    EXPECT_EQ(1.0f, light.GetIntensity());
    EXPECT_EQ(10.0f, light.GetRange());
    EXPECT_EQ(30.0f, light.GetSpotAngle());
    EXPECT_EQ(10.0f, light.GetCookieSize());
    EXPECT_EQ(0xFFFFFFFFu, light.GetCullingMask());
    EXPECT_EQ(kLightRenderModeAuto, light.GetRenderMode());
    EXPECT_EQ(4, light.GetLightmapping());
    EXPECT_EQ(-1, light.GetBakedIndex());
    EXPECT_EQ(1.0f, light.GetBounceIntensity());
    EXPECT_EQ(kShadowsNone, light.GetShadowType());
    EXPECT_EQ(-1, light.GetShadowResolutionSetting());
    EXPECT_EQ(0.05f, light.GetShadowBias());
    EXPECT_EQ(0.4f, light.GetShadowNormalBias());
    EXPECT_EQ(0.2f, light.GetShadowNearPlane());
    EXPECT_EQ(0, light.GetHaloHandle());
    EXPECT_EQ(-1, light.GetFlareHandle());
    // Half angle 15 degrees.
    EXPECT_NEAR(3.7320508f, d.m_SpotCotangent, 1e-5f);
    // The default spot angle of 30 is the full cone, so the half angle is 15: 1 / tan 15° =
    // 3.7320508 and 1 / cos 15° = 1 / 0.9659258 = 1.0352762.
    EXPECT_NEAR(1.0352762f, d.m_SpotSecant, 1e-6f);
    // sqrt(1 / 0.005 - 1) × 1 × 0.5
    EXPECT_NEAR(std::sqrt(199.0f) * 0.5f, d.m_AreaRange, 1e-5f);
}

TEST(Light, ConsistencyAndSettersRepairTheValues)
{
    struct Case
    {
        const char* what;
        // Plain function pointers, so the lambdas in the table cannot capture; each works on the
        // light it is handed.
        void (*apply)(Light&);
        // Reads one value back as float, whatever its own type is; the small integers in the table
        // convert exactly.
        float (*read)(const Light&);
        float expected;
    };
    // The intensity, range and spot angle rows call a setter alone, so the setter itself must
    // repair the value. The rows that also call CheckConsistency test the repair as it stands
    // after that call.
    const Case cases[] = {
        {"intensity 9 -> 8", [](Light& l) { l.SetIntensity(9.0f); }, [](const Light& l) { return l.GetIntensity(); }, 8.0f},
        {"intensity -1 -> 0", [](Light& l) { l.SetIntensity(-1.0f); }, [](const Light& l) { return l.GetIntensity(); }, 0.0f},
        {"range -5 -> 0", [](Light& l) { l.SetRange(-5.0f); }, [](const Light& l) { return l.GetRange(); }, 0.0f},
        {"range NaN -> 0", [](Light& l) { l.SetRange(NAN); }, [](const Light& l) { return l.GetRange(); }, 0.0f},
        {"spot 0.5 -> 1", [](Light& l) { l.SetSpotAngle(0.5f); }, [](const Light& l) { return l.GetSpotAngle(); }, 1.0f},
        {"spot 200 -> 179", [](Light& l) { l.SetSpotAngle(200.0f); }, [](const Light& l) { return l.GetSpotAngle(); }, 179.0f},
        {"near 0.001 range 5 -> 0.05",
         [](Light& l) {
             // The range is set before the check because the lower limit of the near plane follows
             // it: range 5 gives 0.05, while range 50 in the next row gives 0.1 and not ten times
             // as much.
             l.SetRange(5.0f);
             l.SetShadowNearPlane(0.001f);
             l.CheckConsistency();
         },
         [](const Light& l) { return l.GetShadowNearPlane(); }, 0.05f},
        {"near 0.001 range 50 -> 0.1",
         [](Light& l) {
             l.SetRange(50.0f);
             l.SetShadowNearPlane(0.001f);
             l.CheckConsistency();
         },
         [](const Light& l) { return l.GetShadowNearPlane(); }, 0.1f},
        {"near 20 -> 10",
         [](Light& l) {
             l.SetShadowNearPlane(20.0f);
             l.CheckConsistency();
         },
         [](const Light& l) { return l.GetShadowNearPlane(); }, 10.0f},
        {"lightmapping 3 -> 4",
         [](Light& l) {
             // An unaccepted value goes back to the default 4 and not to the nearest accepted one.
             // 3 lies between the accepted 2 and 4, so a plain range clamp would let it through.
             l.SetLightmapping(3);
             l.CheckConsistency();
         },
         [](const Light& l) { return (float)l.GetLightmapping(); }, 4.0f},
        {"lightmapping 8 -> 4",
         [](Light& l) {
             l.SetLightmapping(8);
             l.CheckConsistency();
         },
         [](const Light& l) { return (float)l.GetLightmapping(); }, 4.0f},
        {"lightmapping 2 stays",
         [](Light& l) {
             l.SetLightmapping(2);
             l.CheckConsistency();
         },
         [](const Light& l) { return (float)l.GetLightmapping(); }, 2.0f},
        {"type 7 -> 3",
         [](Light& l) {
             // The type, in contrast, is clamped to the end of its range: 7 becomes 3, not the
             // default point light.
             l.SetType(7);
             l.CheckConsistency();
         },
         [](const Light& l) { return (float)l.GetType(); }, 3.0f},
        {"bias 11 -> 10",
         [](Light& l) {
             l.SetShadowBias(11.0f);
             l.CheckConsistency();
         },
         [](const Light& l) { return l.GetShadowBias(); }, 10.0f},
        {"normal bias -1 -> 0",
         [](Light& l) {
             l.SetShadowNormalBias(-1.0f);
             l.CheckConsistency();
         },
         [](const Light& l) { return l.GetShadowNormalBias(); }, 0.0f},
        {"area intensity 0 gives range 0, not NaN",
         [](Light& l) {
             // The type comes first, since the range of an area light is derived from its
             // intensity. A NaN result would fail the comparison, as NaN equals nothing.
             l.SetType(kLightArea);
             l.SetIntensity(0.0f);
         },
         [](const Light& l) { return l.GetRange(); }, 0.0f},
    };
    for (const Case& c : cases)
    {
        // A fresh light for each row, so one row's range or type cannot change the limits of the
        // next.
        LooseLight loose;
        c.apply(*loose.light);
        EXPECT_FLOAT_EQ(c.expected, c.read(*loose.light)) << c.what;
    }
    {
        // A NaN intensity is stored as it is.
        LooseLight loose;
        // Unlike the range, where NaN becomes 0, the intensity setter lets NaN through. The check
        // needs isnan, because comparing NaN with itself gives false.
        loose.light->SetIntensity(NAN);
        EXPECT_TRUE(std::isnan(loose.light->GetIntensity()));
    }
}

TEST(Light, CookiesMustSuitTheLightType)
{
    RenderTexture* flat = NewCookie(64, 64, kTexDim2D);
    RenderTexture* wide = NewCookie(128, 64, kTexDim2D);
    RenderTexture* cube = NewCookie(64, 64, kTexDimCUBE);
    // The log is searched for this text, so it has to match the message of the cookie check.
    const char* kSquareText = "Spotlight cookies must be square (width and height must be equal)";
    struct Case
    {
        int type;
        RenderTexture* cookie;
        bool kept;
        // How often the square error is expected. A refusal for the wrong dimension must not log
        // it, which tells the two reasons apart.
        int squareErrors;
    };
    // Point lights take cubes, spot lights square 2D textures, directional lights 2D textures of
    // either shape. The 128 x 64 texture is therefore refused with the error on a spot light and
    // kept on a directional one.
    const Case cases[] = {
        {kLightPoint, flat, false, 0}, {kLightPoint, cube, true, 0},  {kLightSpot, wide, false, 1},
        {kLightSpot, cube, false, 0},  {kLightSpot, flat, true, 0},   {kLightDirectional, wide, true, 0},
        {kLightDirectional, cube, false, 0},
    };
    for (const Case& c : cases)
    {
        LooseLight loose;
        // The type is set before the cookie, because SetCookie judges the texture by the type the
        // light has at that moment.
        loose.light->SetType(c.type);
        RenderingLogCapture log;
        loose.light->SetCookie(c.cookie);
        // Compares two booleans, so a row with kept false fails if the refused texture is found in
        // the light after all.
        EXPECT_EQ(c.kept, loose.light->GetCookie() == c.cookie) << c.type << " " << c.cookie->GetDataWidth();
        EXPECT_EQ(c.kept, loose.light->GetLightData().m_HasCookie);
        EXPECT_EQ(c.squareErrors, log.Count(kSquareText));
    }
    // The textures go last: each row's light has ended with its block, so no light of this test
    // still refers to them.
    DestroySingleObject(flat);
    DestroySingleObject(wide);
    DestroySingleObject(cube);
}

TEST(Light, EnabledLightsAreWalkedInRegistrationOrder)
{
    // Other lights may already be registered, so the counts below are relative to this one and the
    // order is checked from the end of the ring.
    const size_t before = GetLightManager().GetLightCount();
    Light& a = NewLight("A");
    Light& b = NewLight("B");
    std::vector<const Light*> order = RingOrder();
    ASSERT_EQ(before + 2, order.size());
    EXPECT_EQ(&a, order[order.size() - 2]);
    EXPECT_EQ(&b, order.back());

    a.SetEnabled(false);
    EXPECT_EQ(before + 1, GetLightManager().GetLightCount());
    // Enabling again registers the light anew at the end, so the order A, B turns into B, A and
    // the old place is not kept.
    a.SetEnabled(true);
    order = RingOrder();
    EXPECT_EQ(&b, order[order.size() - 2]);
    EXPECT_EQ(&a, order.back());

    // GetLights filters by type and layer bit.
    b.SetType(kLightDirectional);
    b.SetCullingMask(1u << 4);
    // The second argument is a layer index, not a mask: 1 << 4 is 0x10, so layer 4 matches and
    // layer 5 (0x20) does not. Light A is still a point light and drops out by type.
    EXPECT_EQ(1u, GetLightManager().GetLights(kLightDirectional, 4).size());
    EXPECT_EQ(0u, GetLightManager().GetLights(kLightDirectional, 5).size());

    // Deactivating the object unregisters the light although its own enabled flag was not touched;
    // B stays, which leaves before + 1.
    a.GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(before + 1, GetLightManager().GetLightCount());
    DestroyLight(a);
    DestroyLight(b);
    // A was destroyed while inactive and B while active; either way no entry may stay behind in
    // the ring.
    EXPECT_EQ(before, GetLightManager().GetLightCount());
}

TEST(Light, AHeldRecordKeepsItsSettingsWhenTheLightChanges)
{
    Light& light = NewLight();
    light.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    // Adds a reference for the holder: one from the light and one from here make the 2 expected
    // next.
    LightData* held = light.AcquireLightData();
    EXPECT_EQ(2, held->GetRefCount());
    // The first change while the record is shared moves the light to a copy of its own and drops
    // its reference to this one, so the holder's count falls from 2 to 1.
    light.SetIntensity(4.0f);
    light.SetRange(3.0f);
    // Moving the transform writes to the light's record as well, so the position needs the same
    // protection as the settings.
    light.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(7, 8, 9));
    // The list's copy is the old frame's.
    EXPECT_EQ(1.0f, held->m_Intensity);
    EXPECT_EQ(10.0f, held->m_Range);
    EXPECT_EQ(Vector3f(1, 2, 3), held->GetWorldPosition());
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(4.0f, light.GetIntensity());
    EXPECT_EQ(Vector3f(7, 8, 9), light.GetLightData().GetWorldPosition());
    // Gives up the last reference; the record must not be read after this.
    held->Release();
    DestroyLight(light);
}

TEST(Light, CommandBufferSlotsOutsideTheFourAreRefused)
{
    LooseLight loose;
    Light& light = *loose.light;
    RenderingCommandBuffer* buffer = new RenderingCommandBuffer();
    // Slots run from 0 to 3. The refused calls must not take a reference either, or the count of 3
    // further down would come out higher.
    EXPECT_FALSE(light.AddCommandBuffer(-1, buffer));
    EXPECT_FALSE(light.AddCommandBuffer(4, buffer));
    EXPECT_FALSE(light.RemoveCommandBuffers(4));
    EXPECT_TRUE(light.AddCommandBuffer(0, buffer));
    EXPECT_TRUE(light.AddCommandBuffer(3, buffer));
    EXPECT_EQ(2, light.GetCommandBufferCount());
    // One reference from the creation above and one for each of the two filled slots.
    EXPECT_EQ(3, buffer->GetRefCount());
    // A shared record gives its buffers to the light's new copy and keeps copies of its own.
    LightData* held = light.AcquireLightData();
    // The record is shared here, so the removal happens in the light's new copy: the light goes
    // from 2 to 1 while the holder still counts 2.
    EXPECT_TRUE(light.RemoveCommandBuffer(0, buffer));
    EXPECT_EQ(1, light.GetCommandBufferCount());
    EXPECT_EQ(2, held->GetCommandBuffers().GetTotalCount());
    held->Release();
    light.RemoveAllCommandBuffers();
    EXPECT_EQ(0, light.GetCommandBufferCount());
    // The holder and the light have both let go by now, so what remains is the test's own
    // reference, dropped on the next line.
    EXPECT_EQ(1, buffer->GetRefCount());
    buffer->Release();
}

TEST(Light, VertexParametersFollowTheType)
{
    Light& light = NewLight();
    Transform& transform = *light.GetGameObject().QueryComponentTransform();
    transform.SetPosition(Vector3f(1, 2, 3));
    light.SetType(kLightSpot);
    light.SetRange(5.0f);
    // Refers into the light's record instead of copying it, so the spot values are checked before
    // SetType changes them; afterwards the parameters are fetched anew.
    const LightVertexParams& spot = light.GetLightData().m_VertexParams;
    EXPECT_EQ(Vector4f(1, 2, 3, 1).x, spot.position.x);
    // w tells a place from a direction: 1 here, where xyz is the light's position, and 0 for the
    // directional light below, where xyz is a direction.
    EXPECT_EQ(1.0f, spot.position.w);
    EXPECT_EQ(0.0f, spot.spotDirection.w);
    EXPECT_FLOAT_EQ(1.0f, spot.spotDirection.z);
    EXPECT_FLOAT_EQ(1.0f, spot.attenuation);
    // The full cone angle in degrees, not its half.
    EXPECT_EQ(30.0f, spot.spotAngle);
    light.SetType(kLightDirectional);
    const LightVertexParams& directional = light.GetLightData().m_VertexParams;
    EXPECT_EQ(0.0f, directional.position.w);
    EXPECT_FLOAT_EQ(1.0f, directional.position.z);
    // A directional light has no falloff and no cone, so attenuation, angle and spot direction
    // hold fixed fill values: 0, -1 and an x of 1.
    EXPECT_EQ(0.0f, directional.attenuation);
    EXPECT_EQ(-1.0f, directional.spotAngle);
    EXPECT_EQ(1.0f, directional.spotDirection.x);
    DestroyLight(light);
}

// ---------------------------------------------------------------------------------------------
// Stored form

namespace
{
dynamic_array<uint8_t> WriteLight(Light& light) { return storedobject::WriteStreamed(light); }

// Reader fixes the byte order: StreamedBinaryRead<false> for little-endian bytes, <true> for
// big-endian. Callers compare the returned count with the size of the file, so bytes left unread
// show up.
template<class Reader>
size_t ReadLight(const dynamic_array<uint8_t>& bytes, Light& light)
{
    return storedobject::ReadStreamed<Reader>(bytes, light);
}

// Reads data through the type tree stored beside it, which lets the layout of the data differ from
// the current one; the version upgrades are tested this way.
template<class T>
size_t SafeReadObject(const char* treeName, const char* dataName, T& object)
{
    const dynamic_array<uint8_t> treeBytes = LightGolden(treeName);
    const dynamic_array<uint8_t> data = LightGolden(dataName);
    return storedobject::ReadWithStoredTree(treeBytes, data, object);
}

// The stored fractions are exact in binary, so no tolerance is needed. Where the reset test lists
// a default, the value here differs from it, so a field the reader skipped is noticed.
void ExpectGoldenLight(const Light& light)
{
    EXPECT_EQ(kLightSpot, light.GetType());
    EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f), light.GetColor());
    EXPECT_EQ(1.5f, light.GetIntensity());
    EXPECT_EQ(12.5f, light.GetRange());
    EXPECT_EQ(45.0f, light.GetSpotAngle());
    EXPECT_EQ(6.0f, light.GetCookieSize());
    EXPECT_EQ(kShadowsSoft, light.GetShadowType());
    EXPECT_EQ(1, light.GetShadowResolutionSetting());
    EXPECT_EQ(512, light.GetShadowCustomResolution());
    EXPECT_EQ(0.75f, light.GetShadowStrength());
    EXPECT_EQ(0.125f, light.GetShadowBias());
    EXPECT_EQ(0.5f, light.GetShadowNormalBias());
    EXPECT_EQ(0.25f, light.GetShadowNearPlane());
    EXPECT_TRUE(light.GetDrawHalo());
    EXPECT_EQ(3, light.GetBakedIndex());
    EXPECT_EQ(kLightRenderModeForceVertex, light.GetRenderMode());
    EXPECT_EQ(0x00FF00FFu, light.GetCullingMask());
    EXPECT_EQ(1, light.GetLightmapping());
    EXPECT_EQ(2.0f, light.GetAreaSize().x);
    EXPECT_EQ(3.0f, light.GetAreaSize().y);
    EXPECT_EQ(0.5f, light.GetBounceIntensity());
}
}  // namespace

TEST(LightSerialization, TypeTreeAndBytesEqualTheIndependentEncoding)
{
    LooseLight loose;
    TypeTree tree;
    GenerateTypeTree(*loose.light, tree, 0);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    tree.WriteStored(stored, 9, false);
    // Compared inside EXPECT_TRUE, so a mismatch reports failure without printing both byte lists.
    EXPECT_TRUE(LightPlain(LightGolden("light_typetree.bin")) == LightPlain(stored));

    const dynamic_array<uint8_t> little = LightGolden("light_le.bin");
    EXPECT_EQ(little.size(), ReadLight<StreamedBinaryRead<false> >(little, *loose.light));
    ExpectGoldenLight(*loose.light);
    // Writing back what was just read must give the same bytes, which tests the writer against the
    // independent encoding too.
    EXPECT_EQ(LightPlain(little), LightPlain(WriteLight(*loose.light)));

    // A fresh light, so values left by the little-endian read cannot hide a field that the
    // big-endian read misses.
    LooseLight big;
    const dynamic_array<uint8_t> bigBytes = LightGolden("light_be.bin");
    EXPECT_EQ(bigBytes.size(), ReadLight<StreamedBinaryRead<true> >(bigBytes, *big.light));
    ExpectGoldenLight(*big.light);

    LooseLight safe;
    SafeReadObject("light_typetree.bin", "light_le.bin", *safe.light);
    ExpectGoldenLight(*safe.light);
}

TEST(LightSerialization, OldVersionsAreUpgraded)
{
    struct Case
    {
        const char* tree;
        const char* data;
        bool linear;
        float cookieSize;
        int bakedIndex;
        float intensity;
    };
    // The stored intensity is 0.25, as the version 6 row shows; versions 2 and 5 double it to 0.5.
    // The version 2 cookie size is twice the stored spot angle: 45 gives 90.
    const Case cases[] = {
        // Version 2: cookie size from the spot angle; lightmapped -> -1; intensity doubled.
        {"light_v2_typetree.bin", "light_v2_le.bin", false, 90.0f, -1, 0.5f},
        {"light_v5_typetree.bin", "light_v5_le.bin", false, 6.0f, -1, 0.5f},
        // In a linear project the doubled intensity is encoded: 0.5 -> 0.7354.
        {"light_v5_typetree.bin", "light_v5_le.bin", true, 6.0f, -1, 0.735356f},
        // Version 6: intensity as stored; not lightmapped -> -2.
        {"light_v6_typetree.bin", "light_v6_le.bin", false, 6.0f, -2, 0.25f},
    };
    for (const Case& c : cases)
    {
        // Has to be in force before the read, because the conversion asks for the active colour
        // space while it upgrades the intensity.
        ColorSpaceScope space(c.linear);
        LooseLight loose;
        SafeReadObject(c.tree, c.data, *loose.light);
        EXPECT_EQ(c.cookieSize, loose.light->GetCookieSize()) << c.tree;
        EXPECT_EQ(c.bakedIndex, loose.light->GetBakedIndex()) << c.tree;
        // The encoded value is a rounded result of the gamma curve, 1.055 × 0.5^(1/2.4) − 0.055 =
        // 0.73536, hence the tolerance.
        EXPECT_NEAR(c.intensity, loose.light->GetIntensity(), 1e-5f) << c.tree << " linear " << c.linear;
        // Fields without an upgrade rule must come through unchanged in each version.
        EXPECT_EQ(45.0f, loose.light->GetSpotAngle());
        EXPECT_EQ(0x00FF00FFu, loose.light->GetCullingMask());
    }
}
