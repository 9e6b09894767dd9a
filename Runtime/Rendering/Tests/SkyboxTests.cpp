// Skybox geometry and choices: the tessellated sphere (5040 unit vertices whose texture
// coordinates are their positions, symmetric about the horizon), the cube's faces and texture
// coordinates, the six-face choice and the sphere's passes, the camera's material lookup and the
// skybox transforms on the recording device.
#include "RenderingTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/Lighting/Skybox.h"
#include "Shaders/Tinctor/ShaderPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// Vertices are pure data here, so the checks run on the CPU copy of the sphere and need no device.
TEST(Skybox, SphereHas5040UnitVerticesWithTheirPositionsAsCoordinates)
{
    std::vector<SkyboxSphereVertex> vertices;
    BuildSkyboxSphereVertices(vertices);
    ASSERT_EQ(5040u, vertices.size());
    int above = 0, below = 0, nearHorizon = 0;
    for (const SkyboxSphereVertex& v : vertices)
    {
        EXPECT_NEAR(1.0f, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1e-5f);
        // Position and texture coordinate are compared exactly, not within a tolerance, because
        // the coordinate has to be the same float as the position.
        EXPECT_EQ(v.x, v.u);
        EXPECT_EQ(v.y, v.v);
        EXPECT_EQ(v.z, v.w);
        EXPECT_EQ(0xFFFFFFFFu, v.color);
        // The band of 1e-6 around zero keeps vertices lying on the horizon, give or take rounding,
        // out of both counts. Otherwise a y of -1e-8 would count as below and upset the symmetry
        // check.
        above += v.y > 1e-6f;
        below += v.y < -1e-6f;
        nearHorizon += std::fabs(v.y) <= 0.25f;
    }
    EXPECT_EQ(above, below);
    // The two refinement steps put most triangles near the horizon.
    EXPECT_GT(nearHorizon, 5040 / 2);
    // Every triangle is wound the same way (outward normals point away from the centre or all
    // towards it).
    int outward = 0;
    for (size_t i = 0; i < vertices.size(); i += 3)
    {
        const Vector3f a(vertices[i].x, vertices[i].y, vertices[i].z);
        const Vector3f b(vertices[i + 1].x, vertices[i + 1].y, vertices[i + 1].z);
        const Vector3f c(vertices[i + 2].x, vertices[i + 2].y, vertices[i + 2].z);
        // The cross product is the triangle's normal, and the sum of its corners points from the
        // centre towards the triangle. A positive dot product therefore means the winding faces
        // outwards.
        outward += Dot(Cross(b - a, c - a), a + b + c) > 0.0f;
    }
    // 5040 vertices make 5040 / 3 = 1680 triangles, so a count strictly between 0 and 1680 means
    // mixed winding, which would lose some triangles to face culling.
    EXPECT_TRUE(outward == 0 || outward == 1680) << outward;
}

TEST(Skybox, CubeFacesFollowTheTable)
{
    // Six faces of two triangles with three corners each give 36 vertices, with shared corners
    // repeated.
    SkyboxCubeVertex v[36];
    BuildSkyboxCubeVertices(v);
    // Face 0 (+Z): corners 1, 2, 3 then 1, 3, 4.
    const float face0[6][5] = {{-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, 1, 1, 0, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(face0[i][0], v[i].x);
        EXPECT_EQ(face0[i][1], v[i].y);
        EXPECT_EQ(face0[i][2], v[i].z);
        EXPECT_EQ(face0[i][3], v[i].u);
        EXPECT_EQ(face0[i][4], v[i].v);
    }
    // Each face lies on its axis plane: +Z, -Z, +X, -X, +Y, -Y.
    const float axis[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int face = 0; face < 6; ++face)
        for (int k = 0; k < 6; ++k)
        {
            // Six consecutive vertices belong to one face, so face 2 (+X) covers v[12] to v[17].
            const SkyboxCubeVertex& p = v[face * 6 + k];
            // The dot product with a unit axis picks out one signed coordinate. For -Z, a corner
            // with z = -1 gives -1 * -1 = 1, so the same expected value serves both signs.
            EXPECT_EQ(1.0f, p.x * axis[face][0] + p.y * axis[face][1] + p.z * axis[face][2]) << face;
            EXPECT_EQ(0xFFFFFFFFu, p.color);
        }
    // Five floats and a four-byte colour make 24 bytes; the sphere vertex has a third texture
    // coordinate and so takes 28.
    EXPECT_EQ(24u, sizeof(SkyboxCubeVertex));
    EXPECT_EQ(28u, sizeof(SkyboxSphereVertex));
}

TEST(Skybox, SixUnlitPassesDrawTheCubeAndTheSphereDrawsItsAmbientPasses)
{
    struct Case
    {
        int passes;
        bool lit;
        bool cube;
    };
    // Only an unlit shader with exactly six passes gets the cube. The other cases change the
    // lighting or the pass count alone, so each condition is tested by itself.
    const Case cases[] = {{6, false, true}, {6, true, false}, {5, false, false}, {7, false, false}, {1, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.cube, SkyboxDrawsAsCube(c.passes, c.lit)) << c.passes << " " << c.lit;
    // Walking the whole range of modes also checks those that must be refused. The two sets
    // overlap without being equal: Always is drawn on the sphere but is unlit, while ForwardAdd is
    // lit but not drawn on the sphere.
    for (int mode = 0; mode < Tinctor::kLightModeCount; ++mode)
    {
        const bool sphere = mode == Tinctor::kLightModeAlways || mode == Tinctor::kLightModeVertex || mode == Tinctor::kLightModeForwardBase;
        EXPECT_EQ(sphere, IsSkyboxSpherePassMode(mode)) << Tinctor::GetLightModeName(mode);
        const bool lit = mode == Tinctor::kLightModeVertex || mode == Tinctor::kLightModeForwardBase || mode == Tinctor::kLightModeForwardAdd ||
                         mode == Tinctor::kLightModePrepassBase || mode == Tinctor::kLightModePrepassFinal;
        EXPECT_EQ(lit, IsLitLightMode(mode)) << Tinctor::GetLightModeName(mode);
    }
    Camera& camera = NewCamera();
    EXPECT_EQ(nullptr, FindSkyboxMaterial(camera));
    DestroyCamera(camera);
}

TEST(Skybox, TransformsPutTheSkyAtTheCameraWithAnInfiniteFarPlane)
{
    Camera& camera = NewCamera();
    // Three different coordinates make a swapped or dropped axis show up in the position check.
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    for (bool orthographic : {false, true})
    {
        camera.SetOrthographic(orthographic);
        Matrix4x4f world, p;
        CalculateSkyboxTransforms(camera, world, p);
        EXPECT_EQ(Vector3f(1, 2, 3), world.GetPosition());
        EXPECT_FLOAT_EQ(10.0f * camera.GetFar(), world.Get(0, 0));
        // The float is compared by its bits, so even a difference in the last place fails. Copying
        // with memcpy reads those bits without breaking the aliasing rules.
        uint32_t bits;
        const float p22 = p.Get(2, 2);
        std::memcpy(&bits, &p22, 4);
        EXPECT_EQ(0xBF7FFFEFu, bits);
        // This entry makes w the negated view depth, which is a perspective divide, and it is
        // expected for the orthographic camera too.
        EXPECT_EQ(-1.0f, p.Get(3, 2));
        // The sky uses a hundredth of the camera's near distance: a near of 1 gives about -0.02
        // here.
        EXPECT_FLOAT_EQ(camera.GetNear() * 0.01f * -1.999999f, p.Get(2, 3));
        if (orthographic)
        {
            EXPECT_EQ(1.0f, p.Get(0, 0));
        }
    }
    DestroyCamera(camera);
}
