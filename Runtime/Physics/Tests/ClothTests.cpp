// Cloth on its skinned renderer: the setters' ranges and texts, initialisation (missing renderer,
// all particles fixed, degenerate triangles dropped in order), the skin as the cloth's target (fixed
// particles on it exactly, free ones within maxDistance and outside collision spheres), fading, the
// collider lists, the dirty rule and the random acceleration's draws.
#include "Foundation/Random/Rand.h"
#include "GameManagers/GameObjectUtility.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/Object.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/Cloth.h"
#include "Physics/SphereCollider.h"
#include "Physics/Tests/PhysicsTestSupport.h"
#include "Platform/PhysicsKit/ClothKit.h"
#include "Renderers/SkinnedMeshRenderer.h"

#include <cmath>
#include <limits>

namespace
{
// The vertices of the last mesh made.
std::vector<Vector3f> gRest;

// An n × n grid of vertices in the xy plane, row 0 at the top (y = 0), spacing 0.2, facing +z.
Mesh* GridMesh(int n, const std::vector<uint32_t>* indicesOverride = nullptr, const std::vector<Vector3f>* verticesOverride = nullptr)
{
    std::vector<Vector3f> vertices, normals;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            vertices.push_back(Vector3f(x * 0.2f, -y * 0.2f, 0.0f));
            normals.push_back(Vector3f(0, 0, 1));
        }
    std::vector<uint32_t> indices;
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x)
        {
            const uint32_t a = y * n + x, b = a + 1, c = a + n, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    if (verticesOverride != nullptr)
        vertices = *verticesOverride, normals.assign(vertices.size(), Vector3f(0, 0, 1));
    if (indicesOverride != nullptr)
        indices = *indicesOverride;
    gRest = vertices;
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("ClothGrid");
    mesh->SetVertices(vertices.data(), vertices.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetIndices(indices.data(), (uint32_t)indices.size(), 0, kPrimitiveTriangles);
    return mesh;
}

// What the renderer's skinning hands over: position and normal per vertex, 24 bytes apart.
struct SkinnedVertex
{
    Vector3f position;
    Vector3f normal;
};

class ClothTest : public PhysicsTest
{
protected:
    void TearDown() override
    {
        PhysicsTest::TearDown();
        for (Mesh* mesh : meshes)
            DestroySingleObject(mesh);
        ReleaseClothScene();
    }
    Cloth& MakeCloth(Mesh* mesh, const char* name = "Cloth")
    {
        meshes.push_back(mesh);
        GameObject& go = Make(name, "Cloth");
        Get<SkinnedMeshRenderer>(go).SetMesh(mesh);
        // What the next skinning hook would do on seeing the renderer's new mesh.
        Get<Cloth>(go).Initialize();
        return Get<Cloth>(go);
    }
    // The skin at rest (mesh positions shifted by `offset`), then one hook, one step and the read-back.
    void Frame(Cloth& cloth, const Vector3f& offset = Vector3f::zero, float dt = 1.0f / 60.0f)
    {
        skin.resize(gRest.size());
        for (size_t i = 0; i < skin.size(); ++i)
        {
            skin[i].position = gRest[i] + offset;
            skin[i].normal = Vector3f(0, 0, 1);
        }
        GetIPhysics()->SetClothSkinnedData(cloth, &skin[0].position, &skin[0].normal, nullptr, sizeof(SkinnedVertex), false);
        if (PxScene* scene = GetClothSceneIfExists())
            SimulateSceneAndWait(*scene, dt);
        cloth.ReadBackSimulation();
    }
    std::vector<Mesh*> meshes;
    std::vector<SkinnedVertex> skin;
};

TEST_F(ClothTest, EachSetterStoresItsValueClampedAndSaysWhy)
{
    Cloth& cloth = MakeCloth(GridMesh(3));
    EXPECT_EQ(1.0f, cloth.GetStretchingStiffness());
    EXPECT_EQ(0.0f, cloth.GetBendingStiffness());
    EXPECT_EQ(120.0f, cloth.GetSolverFrequency());
    EXPECT_EQ(0.1f, cloth.GetSleepThreshold());
    EXPECT_EQ(0.5f, cloth.GetFriction());
    EXPECT_EQ(0.5f, cloth.GetWorldVelocityScale());
    EXPECT_TRUE(cloth.GetUseVirtualParticles());
    struct Case
    {
        const char* name;
        void (Cloth::*set)(float);
        float (Cloth::*get)() const;
        float value, stored;
        const char* message;
    };
    const Case cases[] = {
        {"stretch 0", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 0.0f, 0.0f, "value must be greater than 0"},
        {"stretch -1", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, -1.0f, 0.0f, "value must be greater than 0"},
        {"stretch 1.5", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 1.5f, 1.0f, "value must be smaller than or equal to 1"},
        {"stretch 0.5", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 0.5f, 0.5f, nullptr},
        {"bending -0.1", &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, -0.1f, 0.0f, "value must be greater than or equal to 0"},
        {"bending 2", &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, 2.0f, 1.0f, "value must be smaller than or equal to 1"},
        {"damping 3", &Cloth::SetDamping, &Cloth::GetDamping, 3.0f, 1.0f, "value must be smaller than or equal to 1"},
        {"friction -1", &Cloth::SetFriction, &Cloth::GetFriction, -1.0f, 0.0f, "value must be greater than or equal to 0"},
        {"mass scale -2", &Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, -2.0f, 0.0f, "value must be greater than or equal to 0"},
        {"frequency 0.5", &Cloth::SetSolverFrequency, &Cloth::GetSolverFrequency, 0.5f, 1.0f, "value must be greater than or equal to 1"},
        {"frequency 240", &Cloth::SetSolverFrequency, &Cloth::GetSolverFrequency, 240.0f, 240.0f, nullptr},
        {"sleep -1", &Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, -1.0f, 0.0f, "value must be greater than or equal to 0"},
        {"world acceleration -3", &Cloth::SetWorldAccelerationScale, &Cloth::GetWorldAccelerationScale, -3.0f, -3.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        LogLines log;
        (cloth.*c.set)(c.value);
        EXPECT_EQ(c.stored, (cloth.*c.get)()) << c.name;
        if (c.message != nullptr)
            EXPECT_EQ(1, log.Count(c.message)) << c.name;
        else
            EXPECT_TRUE(log.Lines().empty()) << c.name;
    }
    // The kit cloth has the values too.
    ASSERT_NE(nullptr, cloth.GetKitCloth());
    EXPECT_EQ(240.0f, cloth.GetKitCloth()->getSolverFrequency());
    EXPECT_EQ(0.5f, cloth.GetKitCloth()->getStretchConfig(PxClothFabricPhaseType::eHORIZONTAL).stiffness);
    EXPECT_EQ(1.0f, cloth.GetKitCloth()->getStretchConfig(PxClothFabricPhaseType::eBENDING).stiffness);
    EXPECT_EQ(-3.0f, cloth.GetKitCloth()->getInertiaScale());
}

// The same external acceleration twice marks the cloth dirty once; a NaN always does; the late
// update clears the mark (and wakes the cloth).
TEST_F(ClothTest, OnlyAChangedAccelerationMarksTheClothDirty)
{
    Cloth& cloth = MakeCloth(GridMesh(3));
    cloth.SetExternalAcceleration(Vector3f(1, 0, 0));
    EXPECT_TRUE(cloth.IsDirty());
    cloth.LateUpdate();
    EXPECT_FALSE(cloth.IsDirty());
    cloth.SetExternalAcceleration(Vector3f(1, 0, 0));
    EXPECT_FALSE(cloth.IsDirty());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 2; ++i)
    {
        cloth.SetRandomAcceleration(Vector3f(nan, 0, 0));
        EXPECT_TRUE(cloth.IsDirty()) << i;
        cloth.LateUpdate();
    }
    cloth.SetWorldVelocityScale(0.5f);
    EXPECT_FALSE(cloth.IsDirty());
    cloth.SetWorldVelocityScale(0.25f);
    EXPECT_TRUE(cloth.IsDirty());
}

// Without a renderer the cloth says so; with every coefficient at 0 it makes no kit cloth and says
// that; with none it makes them unconstrained, one per welded vertex.
TEST_F(ClothTest, InitialisationNeedsARendererAndAFreeParticle)
{
    {
        GameObject& bare = Make("Bare");
        Cloth* cloth = NewObject<Cloth>();
        LogLines log;
        GameObject::AddComponentInternal(bare, cloth);
        cloth->Initialize();
        EXPECT_EQ(1, log.Count("Cannot initialize Cloth: Missing SkinnedMeshRenderer component"));
        EXPECT_EQ(nullptr, cloth->GetKitCloth());
    }
    Cloth& cloth = MakeCloth(GridMesh(3));
    ASSERT_NE(nullptr, cloth.GetKitCloth());
    ASSERT_EQ(9u, cloth.GetCoefficients().size());
    EXPECT_EQ(Cloth::kUnconstrained, cloth.GetCoefficients()[4].maxDistance);
    EXPECT_EQ(Cloth::kUnconstrained, cloth.GetCoefficients()[4].collisionSphereDistance);
    EXPECT_EQ(9u, cloth.GetParticleCount());
    EXPECT_EQ(9u, cloth.GetKitCloth()->getNbParticles());
    // One virtual particle per triangle (on by default).
    EXPECT_EQ(8u, cloth.GetKitCloth()->getNbVirtualParticles());

    std::vector<ClothConstrainCoefficients> fixed(9);
    for (ClothConstrainCoefficients& c : fixed)
        c.maxDistance = 0.0f;
    cloth.SetCoefficients(fixed.data());
    LogLines log;
    cloth.Initialize();
    EXPECT_EQ(1, log.Count("All cloth particles are fixed so the Cloth component is not initialized"));
    EXPECT_EQ(nullptr, cloth.GetKitCloth());
}

// Vertices 4 and 5 of a 3 × 3 grid share a place, so two triangles lose an edge when welded. The
// walk from the front moves the last triangle into each degenerate one's place and looks again.
TEST_F(ClothTest, DegenerateTrianglesAreDroppedByMovingTheLastIntoTheirPlace)
{
    std::vector<Vector3f> v;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            v.push_back(Vector3f(x * 0.2f, -y * 0.2f, 0.0f));
    v[5] = v[4];
    // T0 (0 3 1) fine; T1 (1 4 5) degenerate; T2 (3 6 4) fine; T3 (4 5 8) degenerate; T4 (4 7 8) fine.
    const std::vector<uint32_t> indices = {0, 3, 1, 1, 4, 5, 3, 6, 4, 4, 5, 8, 4, 7, 8};
    Cloth& cloth = MakeCloth(GridMesh(3, &indices, &v));
    ASSERT_EQ(8u, cloth.GetParticleCount());
    const dynamic_array<uint16_t>& t = cloth.GetTriangles();
    ASSERT_EQ(9u, t.size());
    // Welded particles: 0..4 as the vertices, vertex 5 is particle 4, vertices 6, 7, 8 are 5, 6, 7.
    const uint16_t expected[9] = {0, 3, 1, 4, 6, 7, 3, 5, 4};  // T0, T4 (in T1's place), T2
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(expected[i], t[i]) << i;
}

// The top row is fixed (maxDistance 0), the rest may move 0.15; a sphere collider sits behind the
// cloth's middle and gravity and a push in −z press the cloth onto it while the skin moves sideways.
// After every frame: fixed particles exactly on the skin, free ones within 0.15 of it and outside the
// sphere; some free particle has left the skin.
TEST_F(ClothTest, FixedParticlesFollowTheSkinAndFreeOnesStayWithinTheirDistanceOutsideTheSpheres)
{
    const int n = 5;
    Cloth& cloth = MakeCloth(GridMesh(n));
    std::vector<ClothConstrainCoefficients> c(n * n);
    for (int i = 0; i < n * n; ++i)
        c[i].maxDistance = i < n ? 0.0f : 0.15f;
    cloth.SetCoefficients(c.data());
    cloth.Initialize();
    ASSERT_NE(nullptr, cloth.GetKitCloth());
    GameObject& ball = Make("Ball", "SphereCollider", nullptr, Vector3f(0.4f, -0.4f, -0.25f));
    Get<SphereCollider>(ball).SetRadius(0.2f);
    cloth.GetSphereCollidersForWrite().push_back(Cloth::SphereColliderPair(&Get<SphereCollider>(ball), &Get<SphereCollider>(ball)));
    cloth.SetupCollisionShapes();
    EXPECT_EQ(1u, cloth.GetKitCloth()->getNbCollisionSpheres());
    cloth.SetExternalAcceleration(Vector3f(0, 0, -30.0f));
    // Fully faded in at once: the read-back is the simulation.
    cloth.SetEnabledFading(true, 0.0f);
    cloth.LateUpdate();
    ASSERT_EQ(1.0f, cloth.GetFadeWeight());

    float largestMove = 0.0f;
    for (int frame = 0; frame < 40; ++frame)
    {
        const Vector3f offset(0.002f * frame, 0, 0);
        Frame(cloth, offset);
        const Vector3f* p = cloth.GetParticlePositions();
        for (int i = 0; i < n * n; ++i)
        {
            const Vector3f target = gRest[i] + offset;
            const float away = Magnitude(p[i] - target);
            if (i < n)
                ASSERT_EQ(target, p[i]) << "frame " << frame << " particle " << i;
            else
                ASSERT_LE(away, 0.15f * (1.0f + 1e-5f)) << "frame " << frame << " particle " << i;
            ASSERT_GE(Magnitude(p[i] - Vector3f(0.4f, -0.4f, -0.25f)), 0.2f - 2e-3f) << "frame " << frame << " particle " << i;
            largestMove = std::max(largestMove, away);
            // What the renderer draws is the simulation.
            ASSERT_EQ(p[i], skin[i].position);
        }
    }
    EXPECT_GT(largestMove, 0.1f);
    // A step without this frame's skinning writes nothing into the last frame's buffer.
    const std::vector<SkinnedVertex> written = skin;
    SimulateSceneAndWait(*GetClothSceneIfExists(), 1.0f / 60.0f);
    cloth.ReadBackSimulation();
    for (size_t i = 0; i < skin.size(); ++i)
        ASSERT_EQ(written[i].position, skin[i].position) << i;
    // The world box holds the particles.
    const AABB& box = cloth.GetWorldBounds();
    EXPECT_LE(box.GetMin().x, 0.0f + 0.08f);
    EXPECT_GE(box.GetMax().x, 0.8f);
}

// Fading out over 0 s snaps the weight to 0 and disables the cloth in that same late update; fading
// in over 0.1 s takes six frames of 1/60 s. Below weight 1 the motion constraints are sent even with
// no constrained vertex, so the read-back can blend; at weight 1 they are cleared.
TEST_F(ClothTest, FadingMovesTheWeightAndBlendsAgainstTheSkin)
{
    Cloth& cloth = MakeCloth(GridMesh(3));
    ASSERT_NE(nullptr, cloth.GetKitCloth());
    EXPECT_EQ(0.0f, cloth.GetFadeWeight());
    Frame(cloth);
    EXPECT_NE(0u, cloth.GetKitCloth()->getNbMotionConstraints());
    // At weight 0 the read-back is the skin itself.
    for (size_t i = 0; i < cloth.GetParticleCount(); ++i)
        EXPECT_EQ(skin[i].position, cloth.GetParticlePositions()[i]);

    TimeManager& time = *GetTimeManagerPtr();
    SetTestClock(200.0);
    time.ResetTime(true);
    int frames = 0;
    while (cloth.GetFadeWeight() < 1.0f && frames < 20)
    {
        SetTestClock(200.0 + (frames + 1) / 60.0);
        time.Update();
        cloth.LateUpdate();
        ++frames;
    }
    EXPECT_NEAR(1.0f / 60.0f, time.GetDeltaTime(), 1e-4f);
    EXPECT_EQ(6, frames);
    Frame(cloth);
    EXPECT_EQ(0u, cloth.GetKitCloth()->getNbMotionConstraints());

    cloth.SetEnabledFading(false, 0.0f);
    EXPECT_TRUE(cloth.GetEnabled());
    cloth.LateUpdate();
    EXPECT_EQ(0.0f, cloth.GetFadeWeight());
    EXPECT_FALSE(cloth.GetEnabled());
    EXPECT_EQ(1, cloth.GetPauseCount());
    EXPECT_TRUE(cloth.GetKitCloth()->isSleeping());
    cloth.SetEnabledFading(true, 0.5f);
    EXPECT_TRUE(cloth.GetEnabled());
    EXPECT_EQ(0, cloth.GetPauseCount());
    EXPECT_FALSE(cloth.GetKitCloth()->isSleeping());
}

// Sphere pairs: the same collider twice is one sphere and no capsule; a missing collider leaves the
// other as a plain sphere; two colliders make a capsule; a capsule collider adds two spheres at the
// ends of its straight part (axis along its local x) and a capsule between them.
TEST_F(ClothTest, TheColliderListsBecomeSpheresAndCapsules)
{
    Cloth& cloth = MakeCloth(GridMesh(3));
    ASSERT_NE(nullptr, cloth.GetKitCloth());
    GameObject& a = Make("A", "SphereCollider", nullptr, Vector3f(1, 0, 0));
    GameObject& b = Make("B", "SphereCollider", nullptr, Vector3f(2, 0, 0));
    GameObject& capsuleObject = Make("C", "CapsuleCollider", nullptr, Vector3f(0, 3, 0));
    CapsuleCollider& capsule = Get<CapsuleCollider>(capsuleObject);
    capsule.SetRadius(0.25f);
    capsule.SetHeight(2.0f);
    SphereCollider* sa = &Get<SphereCollider>(a);
    SphereCollider* sb = &Get<SphereCollider>(b);
    struct Case
    {
        const char* name;
        std::vector<Cloth::SphereColliderPair> pairs;
        bool withCapsule;
        PxU32 spheres, capsules;
    };
    const Case cases[] = {
        {"same twice", {{sa, sa}}, false, 1, 0},
        {"missing second", {{sa, PPtr<SphereCollider>()}}, false, 1, 0},
        {"two", {{sa, sb}}, false, 2, 1},
        {"two and again", {{sa, sb}, {sb, sa}}, false, 2, 2},
        {"capsule", {{sa, sa}}, true, 3, 1},
    };
    for (const Case& c : cases)
    {
        cloth.GetSphereCollidersForWrite().assign(c.pairs.begin(), c.pairs.end());
        cloth.GetCapsuleCollidersForWrite().clear();
        if (c.withCapsule)
            cloth.GetCapsuleCollidersForWrite().push_back(&capsule);
        // A fresh kit cloth each time: the kit keeps capsules once added.
        cloth.Initialize();
        EXPECT_EQ(c.spheres, cloth.GetKitCloth()->getNbCollisionSpheres()) << c.name;
        EXPECT_EQ(c.capsules, cloth.GetKitCloth()->getNbCollisionCapsules()) << c.name;
    }
    // The capsule's spheres (direction y): at ±(height/2 − radius) along it, after the plain sphere.
    Frame(cloth);
    PxClothCollisionSphere spheres[3];
    PxU32 capsules[2];
    cloth.GetKitCloth()->getCollisionData(spheres, capsules);
    EXPECT_NEAR(1.0f, spheres[0].pos.x, 1e-5f);
    EXPECT_NEAR(0.5f, spheres[0].radius, 1e-5f);
    for (int end = 0; end < 2; ++end)
    {
        EXPECT_NEAR(0.0f, spheres[1 + end].pos.x, 1e-5f) << end;
        EXPECT_NEAR(0.75f, std::fabs(spheres[1 + end].pos.y - 3.0f), 1e-5f) << end;
        EXPECT_NEAR(0.25f, spheres[1 + end].radius, 1e-5f) << end;
    }
    EXPECT_NEAR(1.5f, std::fabs(spheres[1].pos.y - spheres[2].pos.y), 1e-5f);
    EXPECT_EQ(1u, capsules[0]);
    EXPECT_EQ(2u, capsules[1]);
}

// The random part of the acceleration: each component extent × (1 − 2t), z drawn first.
TEST(ClothRandom, RandomPointInsideBoxDrawsZThenYThenX)
{
    Rand a(1), b(1);
    const Vector3f extents(1.0f, 2.0f, 4.0f);
    const Vector3f p = RandomPointInsideBox(a, extents);
    const float tz = b.GetFloat(), ty = b.GetFloat(), tx = b.GetFloat();
    EXPECT_EQ(4.0f * (1.0f - 2.0f * tz), p.z);
    EXPECT_EQ(2.0f * (1.0f - 2.0f * ty), p.y);
    EXPECT_EQ(1.0f * (1.0f - 2.0f * tx), p.x);
    for (int i = 0; i < 1000; ++i)
    {
        const Vector3f q = RandomPointInsideBox(a, extents);
        ASSERT_LE(std::fabs(q.x), 1.0f);
        ASSERT_LE(std::fabs(q.y), 2.0f);
        ASSERT_LE(std::fabs(q.z), 4.0f);
    }
    EXPECT_EQ(Vector3f(0, 0, 0), RandomPointInsideBox(a, Vector3f(0, 0, 0)));
}
}  // namespace
