// The particle renderer: the UV tile table, every mode's four corners and their UVs against the
// independent model's (legacy_particle_model.py "quads"), the perspective and orthographic size
// limits, the bounds (mode 3's tails, × 0.70710677), visibility and no render node without particles.
#include "LegacyParticleTestSupport.h"

#include "Math/Quaternion.h"
#include "Math/Rotations.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"

#include <cmath>
#include <iterator>
#include <cstdlib>
#include <sstream>

namespace
{
std::string Floats(const float* v, int n)
{
    std::ostringstream out;
    out.precision(9);
    for (int i = 0; i < n; ++i)
        out << (i ? "," : "") << v[i];
    return out.str();
}

class LegacyRenderer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLegacyParticleState();
        go = &MakeLegacyObject("Drawn", {"EllipsoidParticleEmitter", "ParticleRenderer"});
        emitter = &ComponentOf<ParticleEmitter>(*go);
        renderer = &ComponentOf<ParticleRenderer>(*go);
        emitter->SetEmit(false);
    }
    void TearDown() override { DestroyLegacyTestObjects(); }

    GameObject* go = nullptr;
    ParticleEmitter* emitter = nullptr;
    ParticleRenderer* renderer = nullptr;
};

// A camera at (0.5, 1, -6) turned 20 degrees about y, looking down its negative z.
Matrix4x4f ViewMatrix()
{
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTRS(Vector3f(0.5f, 1.0f, -6.0f), EulerToQuaternion(Vector3f(0.0f, 0.35f, 0.0f)), Vector3f(1, 1, 1));
    Matrix4x4f view;
    Matrix4x4f::Invert_Full(cameraToWorld, view);
    for (int c = 0; c < 4; ++c)
        view.Get(2, c) = -view.Get(2, c);
    return view;
}
}  // namespace

TEST_F(LegacyRenderer, TheTileTableRunsFromTheTopLeft)
{
    renderer->SetUVAnimationXTile(2);
    renderer->SetUVAnimationYTile(2);
    ASSERT_EQ(renderer->GetUVTileCount(), 4);
    const Rectf expected[4] = {Rectf(0, 0.5f, 0.5f, 0.5f), Rectf(0.5f, 0.5f, 0.5f, 0.5f), Rectf(0, 0, 0.5f, 0.5f), Rectf(0.5f, 0, 0.5f, 0.5f)};
    for (int i = 0; i < 4; ++i)
    {
        const Rectf& t = renderer->GetUVTiles()[i];
        EXPECT_EQ(t.x, expected[i].x) << i;
        EXPECT_EQ(t.y, expected[i].y) << i;
        EXPECT_EQ(t.width, expected[i].width) << i;
        EXPECT_EQ(t.height, expected[i].height) << i;
    }
    // 1 × 1 is no table; a value of 0 or below is 1; a script's table is replaced by the grid's.
    renderer->SetUVAnimationXTile(1);
    renderer->SetUVAnimationYTile(-3);
    EXPECT_EQ(renderer->GetUVTileCount(), 0);
    EXPECT_EQ(renderer->GetUVAnimationYTile(), 1);
    const Rectf one(0.1f, 0.2f, 0.3f, 0.4f);
    renderer->SetUVTiles(&one, 1);
    EXPECT_EQ(renderer->GetUVTileCount(), 1);
    renderer->SetUVAnimationXTile(3);
    EXPECT_EQ(renderer->GetUVTileCount(), 3);
    EXPECT_FLOAT_EQ(renderer->GetUVTiles()[2].x, 2.0f / 3.0f);
    // A huge stored sheet is refused with an error rather than allocated.
    LogCapture log;
    renderer->SetUVAnimationXTile(1000);
    EXPECT_EQ(renderer->GetUVTileCount(), 1000);
    renderer->SetUVAnimationYTile(1000);
    EXPECT_EQ(renderer->GetUVTileCount(), 0);
    EXPECT_EQ(log.Count("too large"), 1u);
    // The consistency check: size limit and cycles at least 0, tiles at least 1.
    renderer->SetMaxParticleSize(-1.0f);
    renderer->CheckConsistency();
    EXPECT_EQ(renderer->GetMaxParticleSize(), 0.0f);
}

TEST_F(LegacyRenderer, EveryModesCornersFollowTheModel)
{
    // Particles: position, velocity, size, rotation, energy, start energy.
    const std::vector<float> particles = {
        0.2f, 0.1f, 0.3f, 1.0f, 0.5f, 0.0f, 0.6f, 0.0f,      2.0f, 2.0f,   // just born (tile 0), not turned
        -1.0f, 0.4f, 1.5f, 0.0f, 0.0f, 0.0f, 0.4f, 1.5707964f, 0.5f, 2.0f,  // turned 90 degrees, no velocity
        1.2f, -0.7f, -0.8f, -0.3f, 2.0f, 1.0f, 3.0f, 0.7f,    1.1f, 1.2f,   // large: the size limit applies
        0.0f, 0.0f, 2.5f, 0.2f, -0.1f, 0.9f, 0.3f, -0.4f,     0.0f, 0.0f};  // start energy 0 (tile clamps)
    const Matrix4x4f view = ViewMatrix();
    Matrix4x4f emitterMatrix;
    emitterMatrix.SetTRS(Vector3f(-0.5f, 0.25f, 1.0f), EulerToQuaternion(Vector3f(0.3f, -0.6f, 0.2f)), Vector3f(1, 1, 1));
    const Quaternionf cameraRotation = EulerToQuaternion(Vector3f(0.0f, 0.35f, 0.0f));
    struct Case
    {
        int mode;
        bool world;
        float perspective, constant;  // the size factors
        int tiles;
        float cameraVelocityScale, velocityScale;
    };
    // A quarter of the view width (60 degrees, 1.6 aspect) for the perspective limit; 0.8 constant for the orthographic one.
    const float quarter = -(2.0f * std::tan(0.5235988f) * 1.6f * 0.25f);
    const Case cases[] = {{0, true, quarter, 0, 2, 0, 0},  {0, false, 0, 0.8f, 1, 0, 0},     {1, true, quarter, 0, 2, 0.5f, 0.1f},
                          {1, false, quarter, 0, 1, 0, 0}, {2, true, quarter, 0, 2, 0, 0},  {2, false, quarter, 0, 1, 0, 0},
                          {3, true, quarter, 0, 2, 0.5f, 0.2f}, {3, false, 0, 0.8f, 2, 0, 0}, {4, true, quarter, 0, 2, 0, 0},
                          {4, false, quarter, 0, 1, 0, 0}, {5, true, quarter, 0, 2, 0, 0},  {5, false, 0, 0.8f, 2, 0, 0},
                          {7, true, quarter, 0, 2, 0, 0}};
    // Every case's node values, then one run of the model over all of them.
    std::vector<std::string> lines;
    std::vector<std::vector<LegacyParticleVertex>> built;
    for (const Case& c : cases)
    {
        renderer->SetUVAnimationXTile(c.tiles);
        renderer->SetUVAnimationYTile(c.tiles);
        std::vector<LegacyParticle> records;
        for (size_t k = 0; k < particles.size(); k += 10)
        {
            LegacyParticle p{};
            p.position = Vector3f(particles[k], particles[k + 1], particles[k + 2]);
            p.velocity = Vector3f(particles[k + 3], particles[k + 4], particles[k + 5]);
            p.size = particles[k + 6];
            p.rotation = particles[k + 7];
            p.energy = particles[k + 8];
            p.startEnergy = particles[k + 9];
            p.color = ColorRGBA32(200, 50, 10, 255);
            records.push_back(p);
        }
        LegacyParticleRenderNodeData data{};
        data.emitterMatrix = emitterMatrix;
        data.viewMatrix = view;
        data.cameraVelocity = Vector3f(0.4f, -0.2f, 1.0f);
        data.cameraRotation = cameraRotation;
        data.sizeFactorPerspective = c.perspective;
        data.sizeFactorConstant = c.constant;
        data.cameraVelocityScale = c.cameraVelocityScale;
        data.velocityScale = c.velocityScale;
        data.lengthScale = 2.0f;
        data.mode = c.mode;
        data.totalFrames = renderer->GetUVTileCount();
        data.useWorldSpace = c.world;
        data.particleCount = int(records.size());
        data.tileCount = renderer->GetUVTileCount();
        data.tiles = renderer->GetUVTiles();
        std::vector<LegacyParticleVertex> vertices(records.size() * 4);
        BuildParticleQuads(vertices.data(), data, records.data(), data.tiles, true);

        std::ostringstream args;
        args.precision(9);
        args << "quads mode=" << c.mode << " world=" << (c.world ? 1 : 0) << " xTile=" << c.tiles << " yTile=" << c.tiles
             << " view=" << Floats(view.GetPtr(), 16) << " emitter=" << Floats(emitterMatrix.GetPtr(), 16)
             << " cameraVelocity=0.4,-0.2,1 cameraRotation=" << cameraRotation.x << "," << cameraRotation.y << "," << cameraRotation.z << ","
             << cameraRotation.w << " sizeFactorPerspective=" << c.perspective << " sizeFactorConstant=" << c.constant
             << " cameraVelocityScale=" << c.cameraVelocityScale << " velocityScale=" << c.velocityScale << " lengthScale=2"
             << " particles=" << Floats(particles.data(), int(particles.size()));
        lines.push_back(args.str());
        built.push_back(vertices);
    }
    const std::vector<ModelRecords> answers = RunLegacyModelBatch(lines);
    ASSERT_EQ(answers.size(), std::size(cases));
    const Matrix4x4f& viewForNormals = view;
    for (size_t n = 0; n < answers.size(); ++n)
    {
        const Case& c = cases[n];
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.world ? " world" : " local") << " tiles " << c.tiles);
        const std::vector<LegacyParticleVertex>& vertices = built[n];
        const auto corners = answers[n].With("v");
        ASSERT_EQ(corners.size(), vertices.size());
        for (size_t i = 0; i < corners.size(); ++i)
        {
            const LegacyParticleVertex& v = vertices[i];
            const float got[5] = {v.position.x, v.position.y, v.position.z, v.uv.x, v.uv.y};
            for (int k = 0; k < 5; ++k)
            {
                const float want = std::strtof(corners[i][size_t(3 + k)].c_str(), nullptr);
                EXPECT_NEAR(got[k], want, 2e-5f * std::max(1.0f, std::fabs(want))) << "corner " << i << " value " << k;
            }
            // Red and blue swapped as asked; the normal is the camera's back axis.
            EXPECT_EQ(v.color, ColorRGBA32(10, 50, 200, 255));
            EXPECT_NEAR(Dot(v.normal, Vector3f(viewForNormals.Get(2, 0), viewForNormals.Get(2, 1), viewForNormals.Get(2, 2))), 1.0f, 1e-5f);
        }
    }
}

TEST_F(LegacyRenderer, TheSizeLimitGrowsWithDepthOrStaysConstant)
{
    // A huge particle straight ahead at depths 2 and 4: its quad is limited to a quarter of the view
    // width there; with an orthographic camera one constant limit.
    const float widthPerDepth = 2.0f * std::tan(0.5235988f) * 1.6f;
    for (bool orthographic : {false, true})
        for (float depth : {2.0f, 4.0f})
        {
            LegacyParticle p{};
            p.position = Vector3f(0, 0, depth);
            p.size = 100.0f;
            p.energy = p.startEnergy = 1.0f;
            LegacyParticleRenderNodeData data{};
            data.emitterMatrix.SetIdentity();
            data.viewMatrix.SetIdentity();
            data.viewMatrix.Get(2, 2) = -1.0f;  // looking along +z
            data.cameraRotation = Quaternionf(0, 0, 0, 1);
            data.sizeFactorPerspective = orthographic ? 0.0f : -(widthPerDepth * 0.25f);
            data.sizeFactorConstant = orthographic ? 3.0f * 0.25f : 0.0f;
            data.useWorldSpace = true;
            data.particleCount = 1;
            LegacyParticleVertex v[4];
            BuildParticleQuads(v, data, &p, nullptr);
            const float edge = v[1].position.x - v[0].position.x;
            EXPECT_NEAR(edge, orthographic ? 0.75f : widthPerDepth * depth * 0.25f, 1e-5f) << depth;
            EXPECT_EQ(v[0].uv, Vector2f(0, 1));
            EXPECT_EQ(v[2].uv, Vector2f(1, 0));
        }
}

TEST_F(LegacyRenderer, BoundsVisibilityAndNoNodeWithoutParticles)
{
    // No particles: invisible, zero bounds, no render node.
    renderer->UpdateRenderer();
    EXPECT_FALSE(renderer->GetVisible());
    renderer->UpdateTransformInfo();
    EXPECT_EQ(renderer->GetTransformInfoDoNotUpdate().worldAABB.GetExtent(), Vector3f(0, 0, 0));
    RenderNodeQueue queue(kMemTempAlloc);
    DeprecatedSourceData source{renderer, 0.0f, 0, nullptr};
    EXPECT_EQ(renderer->AddAsRenderNode(queue, source), 0xFFFFFFFFu);
    EXPECT_EQ(queue.GetSize(), 0u);

    // Particles in world space: the bounds hold every position (and in mode 3 every tail), grown by
    // the largest size × 0.70710677; the local box is the world box brought into the transform's frame.
    const std::vector<float> particles = {0.5f, 1, -2, 3, 0, 0, 0.4f, 0, 1, 1, -1, 0, 0.5f, 0, -2, 1, 0.2f, 0, 1, 1, 2, -0.5f, 1, 0, 0, 0, 0.3f, 0, 1, 1};
    std::vector<ManagedParticle> in;
    for (size_t k = 0; k < particles.size(); k += 10)
    {
        ManagedParticle m{};
        m.position = Vector3f(particles[k], particles[k + 1], particles[k + 2]);
        m.velocity = Vector3f(particles[k + 3], particles[k + 4], particles[k + 5]);
        m.size = particles[k + 6];
        m.energy = m.startEnergy = 1.0f;
        in.push_back(m);
    }
    emitter->WriteParticles(in.data(), int(in.size()));
    emitter->GetInfo().maxParticleSize = 0.6f;
    renderer->UpdateRenderer();
    EXPECT_TRUE(renderer->GetVisible());
    Transform& transform = *go->QueryComponentTransform();
    transform.SetPosition(Vector3f(1, 2, 3));
    transform.SetRotation(EulerToQuaternion(Vector3f(0, 0.5f, 0)));
    for (int mode : {0, 3})
    {
        SCOPED_TRACE(mode);
        renderer->SetRenderMode(mode);
        renderer->SetVelocityScale(0.1f);
        renderer->UpdateTransformInfo();
        const AABB& world = renderer->GetTransformInfoDoNotUpdate().worldAABB;
        std::ostringstream args;
        args.precision(9);
        args << "quads mode=" << mode << " maxParticleSize=0.6 velocityScale=0.1 lengthScale=2 view=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1"
             << " emitter=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 particles=" << Floats(particles.data(), int(particles.size()));
        const auto bounds = RunLegacyModel(args.str()).With("bounds").at(0);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(world.GetMin()[k], std::strtof(bounds[size_t(1 + k)].c_str(), nullptr), 1e-5f) << k;
            EXPECT_NEAR(world.GetMax()[k], std::strtof(bounds[size_t(4 + k)].c_str(), nullptr), 1e-5f) << k;
        }
        // The local box is the world box turned back (the extent's length is kept under a turn about y).
        const AABB& local = renderer->GetTransformInfoDoNotUpdate().localAABB;
        EXPECT_NEAR(local.GetExtent().y, world.GetExtent().y, 1e-5f);
    }
}
