// The camera's matrices, conversions and planes against glm on random cameras, and the cache
// refresh rules and rectangle figures as tables.
#include "RenderingTestSupport.h"

#include "Math/Geometry/ProjectionPlanes.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/RenderQuality.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <random>

namespace
{
// glm indexes by column first and Get by row first, so the x translation m[3][0] lands in Get(0,
// 3).
Matrix4x4f FromGlm(const glm::mat4& m)
{
    Matrix4x4f out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out.Get(r, c) = m[c][r];
    return out;
}

// Within a relative tolerance (absolute near zero).
::testing::AssertionResult Near(float expected, float actual, float tolerance)
{
    // An expected 200 with tolerance 1e-3 may be off by 0.2, but an expected 0.01 still by 0.001,
    // since the scale does not fall below 1.
    const float scale = std::max(1.0f, std::fabs(expected));
    if (std::fabs(expected - actual) <= tolerance * scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

// Each element is checked without stopping, so one failure report shows the whole pattern of wrong
// rows and columns.
void ExpectMatrixNear(const glm::mat4& expected, const Matrix4x4f& actual, float tolerance)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_TRUE(Near(expected[c][r], actual.Get(r, c), tolerance)) << "row " << r << " column " << c;
}

void ExpectVectorNear(const glm::vec3& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_TRUE(Near(expected.x, actual.x, tolerance)) << "x";
    EXPECT_TRUE(Near(expected.y, actual.y, tolerance)) << "y";
    EXPECT_TRUE(Near(expected.z, actual.z, tolerance)) << "z";
}

// The inputs of one case only; the aspect and the expected matrices are worked out from them in
// the test.
struct RandomCamera
{
    glm::vec3 position;
    glm::quat rotation;
    bool orthographic;
    float fov, size, nearPlane, farPlane;
    Rectf viewport;
    int width, height;
    bool explicitView, explicitProjection;
};

RandomCamera MakeRandom(std::mt19937& random, int index)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> spread(-50.0f, 50.0f);
    RandomCamera c;
    c.position = glm::vec3(spread(random), spread(random), spread(random));
    glm::vec3 axis(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f);
    // An axis this close to zero has no dependable direction to normalize, so a fixed one takes
    // its place.
    if (glm::length(axis) < 0.01f)
        axis = glm::vec3(0, 1, 0);
    c.rotation = glm::angleAxis(unit(random) * 6.2831853f, glm::normalize(axis));
    // This and the two explicit flags repeat every 3, 5 and 7 cases, so each combination turns up
    // within 105 cameras: index 4 is orthographic with an explicit projection, and index 88 has
    // all three.
    c.orthographic = index % 3 == 1;
    c.fov = 20.0f + unit(random) * 100.0f;
    c.size = 0.5f + unit(random) * 20.0f;
    c.nearPlane = 0.05f + unit(random) * 2.0f;
    // Far stays at least 10 beyond near, so the depth range cannot collapse.
    c.farPlane = c.nearPlane + 10.0f + unit(random) * 500.0f;
    // Off-centre viewports, some reaching past the target's edge.
    c.viewport = Rectf(unit(random) * 0.5f, unit(random) * 0.5f, 0.25f + unit(random) * 0.75f, 0.25f + unit(random) * 0.75f);
    c.width = 64 + int(unit(random) * 1900.0f);
    c.height = 64 + int(unit(random) * 1000.0f);
    c.explicitView = index % 5 == 3;
    c.explicitProjection = index % 7 == 4;
    return c;
}

// Owns what a test makes; cameras are destroyed before the textures, which they may still target
// if an ASSERT ended the test early.
class CameraMatrices : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Camera* camera : m_Cameras)
            DestroyCamera(*camera);
        for (RenderTexture* texture : m_Textures)
            DestroySingleObject(texture);
    }
    Camera& Make()
    {
        m_Cameras.push_back(&NewCamera());
        return *m_Cameras.back();
    }
    RenderTexture& Texture(int width, int height)
    {
        m_Textures.push_back(&NewRenderTexture(width, height));
        return *m_Textures.back();
    }
    Transform& TransformOf(Camera& camera) { return *camera.GetGameObject().QueryComponentTransform(); }
    std::vector<Camera*> m_Cameras;
    std::vector<RenderTexture*> m_Textures;
};
}  // namespace

TEST_F(CameraMatrices, RandomCamerasAgreeWithGlm)
{
    // The fixed seed draws the same cameras on each run of one build, and the trace below names
    // the failing one by its index.
    std::mt19937 random(20261217u);
    Camera& camera = Make();
    for (int index = 0; index < 300; ++index)
    {
        SCOPED_TRACE(index);
        const RandomCamera c = MakeRandom(random, index);
        RenderTexture& target = Texture(c.width, c.height);
        // One camera serves all the cases, so a matrix set explicitly in an earlier round has to
        // be dropped or it would override this round's settings.
        camera.ResetWorldToCameraMatrix();
        camera.ResetProjectionMatrix();
        camera.ResetAspect();
        camera.SetTargetTexture(&target);
        camera.SetNormalizedViewportRect(c.viewport);
        camera.SetOrthographic(c.orthographic);
        camera.SetFov(c.fov);
        camera.SetOrthographicSize(c.size);
        camera.SetNear(c.nearPlane);
        camera.SetFar(c.farPlane);
        Transform& transform = TransformOf(camera);
        transform.SetPosition(Vector3f(c.position.x, c.position.y, c.position.z));
        transform.SetRotation(Quaternionf(c.rotation.x, c.rotation.y, c.rotation.z, c.rotation.w));

        // The pixel rectangle the conversions use: the viewport clipped to the target, in whole pixels.
        const float x0 = std::max(0.0f, c.viewport.x * c.width), y0 = std::max(0.0f, c.viewport.y * c.height);
        const float x1 = std::min((float)c.width, (c.viewport.x + c.viewport.width) * c.width);
        const float y1 = std::min((float)c.height, (c.viewport.y + c.viewport.height) * c.height);
        // With a viewport from 0.5 and 0.75 wide on a target of 1000, the width is 1000 - 500 =
        // 500 and not 750: the aspect comes from the clipped rectangle.
        const float aspect = (x1 - x0) / (y1 - y0);
        EXPECT_TRUE(Near(aspect, camera.GetAspect(), 1e-5f));

        // The transform looks along +z but view space looks along -z, so z is flipped after the
        // inverse transform. For an unrotated camera at the origin, a point at z 5 ends up at -5.
        glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) *
                         glm::inverse(glm::translate(glm::mat4(1.0f), c.position) * glm::mat4_cast(c.rotation));
        glm::mat4 projection = c.orthographic
                                   ? glm::ortho(-c.size * aspect, c.size * aspect, -c.size, c.size, c.nearPlane, c.farPlane)
                                   : glm::perspective(glm::radians(c.fov), aspect, c.nearPlane, c.farPlane);
        // The expected matrix is replaced together with the camera's, so all checks below compare
        // against the view actually in use.
        if (c.explicitView)
        {
            // Any rigid view: another camera's, looking elsewhere.
            view = glm::lookAt(c.position, c.position + glm::vec3(1, 0.5f, -2), glm::vec3(0, 1, 0));
            camera.SetWorldToCameraMatrix(FromGlm(view));
        }
        if (c.explicitProjection)
        {
            // An off-centre frustum, which no field of view and aspect could produce. Its edges
            // scale with the near distance, so its angles are the same in each case.
            projection = glm::frustum(-0.3f * c.nearPlane, 0.5f * c.nearPlane, -0.2f * c.nearPlane, 0.4f * c.nearPlane,
                                      c.nearPlane, c.farPlane);
            camera.SetProjectionMatrix(FromGlm(projection));
        }
        ExpectMatrixNear(view, camera.GetWorldToCameraMatrix(), 2e-5f);
        ExpectMatrixNear(projection, camera.GetProjectionMatrix(), 2e-5f);
        // The tolerance is wider because the product gathers the errors of both matrices.
        ExpectMatrixNear(projection * view, camera.GetWorldToClipMatrix(), 1e-4f);

        // Near and far back from a matrix the camera did not build.
        if (!c.explicitProjection)
        {
            // The camera's own projection is handed back as an explicit one, so the planes have to
            // be recovered from the matrix. Far gets more tolerance because in a perspective
            // matrix it rests on a small difference between nearly equal numbers.
            camera.SetProjectionMatrix(FromGlm(projection));
            EXPECT_TRUE(Near(c.nearPlane, camera.GetProjectionNear(), 1e-3f));
            EXPECT_TRUE(Near(c.farPlane, camera.GetProjectionFar(), 2e-3f));
            // Back to the implicit projection, which the remaining checks of this round expect.
            camera.ResetProjectionMatrix();
        }

        const RectInt r = camera.GetScreenViewportRectInt();
        const glm::vec4 viewportGlm((float)r.x, (float)r.y, (float)r.width, (float)r.height);
        // Taken from the view matrix and not from the transform, because an explicit view places
        // the eye and its direction independently of the transform.
        const glm::mat4 cameraToWorld = glm::inverse(view);
        const glm::vec3 eye(cameraToWorld[3]);
        const glm::vec3 forward = -glm::normalize(glm::vec3(cameraToWorld[2]));

        // A point in front of the camera, inside the frustum.
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // Staying within 0.8 of the centre on each axis keeps the point clear of the frustum's
        // faces, so rounding cannot push it outside for the plane checks.
        const glm::vec3 ndc(unit(random) * 1.6f - 0.8f, unit(random) * 1.6f - 0.8f, unit(random) * 1.6f - 0.8f);
        const glm::vec4 world = glm::inverse(projection * view) * glm::vec4(ndc, 1.0f);
        const glm::vec3 q = glm::vec3(world) / world.w;

        bool ok = false;
        const Vector3f screen = camera.WorldToScreenPoint(Vector3f(q.x, q.y, q.z), &ok);
        EXPECT_TRUE(ok);
        // Only x and y are comparable: glm's z is a depth from 0 to 1, while the camera's is the
        // distance along its forward direction, checked on its own below.
        const glm::vec3 projected = glm::project(q, view, projection, viewportGlm);
        EXPECT_TRUE(Near(projected.x, screen.x, 1e-3f));
        EXPECT_TRUE(Near(projected.y, screen.y, 1e-3f));
        EXPECT_TRUE(Near(glm::dot(forward, q - eye), screen.z, 1e-3f));

        // The screen point carries its distance in z, and that is what makes the way back to one
        // world point possible.
        const Vector3f back = camera.ScreenToWorldPoint(screen);
        ExpectVectorNear(glm::unProject(projected, view, projection, viewportGlm), back, 2e-3f);

        // The ray through the pixel runs from the near plane through q.
        const Ray ray = camera.ScreenPointToRay(Vector2f(screen.x, screen.y));
        // Depths 0 and 1 are glm's near and far ends of the line through this pixel.
        const glm::vec3 nearPoint = glm::unProject(glm::vec3(projected.x, projected.y, 0.0f), view, projection, viewportGlm);
        const glm::vec3 farPoint = glm::unProject(glm::vec3(projected.x, projected.y, 1.0f), view, projection, viewportGlm);
        // An orthographic camera shoots along its view direction, whatever projection it was given.
        const glm::vec3 direction = c.orthographic ? forward : glm::normalize(farPoint - nearPoint);
        ExpectVectorNear(direction, ray.direction, 2e-3f);
        // Left out for an orthographic camera given the frustum projection: its ray keeps to the
        // forward direction while that projection's pixel lines fan out, so the ray need not meet
        // q.
        if (!c.orthographic || !c.explicitProjection)
        {
            const glm::vec3 toQ(q.x - ray.origin.x, q.y - ray.origin.y, q.z - ray.origin.z);
            // The cross product with a unit direction has the length of q's distance from the ray.
            // The allowance grows with the distance from the origin once that exceeds 1.
            EXPECT_LT(glm::length(glm::cross(toQ, direction)), 2e-3f * std::max(1.0f, glm::length(toQ)));
        }

        // Planes by Gribb and Hartmann on the glm matrix; every frustum corner lies on three of them.
        const glm::mat4 clip = projection * view;
        // glm stores columns, so each row is gathered across the four of them.
        const glm::vec4 rows[4] = {glm::vec4(clip[0][0], clip[1][0], clip[2][0], clip[3][0]),
                                   glm::vec4(clip[0][1], clip[1][1], clip[2][1], clip[3][1]),
                                   glm::vec4(clip[0][2], clip[1][2], clip[2][2], clip[3][2]),
                                   glm::vec4(clip[0][3], clip[1][3], clip[2][3], clip[3][3])};
        // Being inside means -w <= x <= w, so row 3 + row 0 is the left plane and row 3 - row 0
        // the right one, followed by bottom, top, near and far. ExtractProjectionPlanes must
        // return its planes in this order.
        const glm::vec4 expectedPlanes[6] = {rows[3] + rows[0], rows[3] - rows[0], rows[3] + rows[1],
                                             rows[3] - rows[1], rows[3] + rows[2], rows[3] - rows[2]};
        Plane planes[6];
        ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
        for (int p = 0; p < 6; ++p)
        {
            // Dividing by the normal's length turns the fourth component into a distance that can
            // be compared.
            const glm::vec4 e = expectedPlanes[p] / glm::length(glm::vec3(expectedPlanes[p]));
            ExpectVectorNear(glm::vec3(e), planes[p].normal, 1e-3f);
            EXPECT_TRUE(Near(e.w, planes[p].d, 1e-3f)) << "plane " << p;
            // The normals point inward, so a point inside the frustum is on the positive side of
            // all six.
            EXPECT_GT(planes[p].GetDistanceToPoint(Vector3f(q.x, q.y, q.z)), 0.0f) << "plane " << p;
        }
        camera.SetTargetTexture(nullptr);
    }
}

TEST_F(CameraMatrices, RefreshRules)
{
    Camera& camera = Make();
    RenderTexture& target = Texture(200, 100);
    camera.SetTargetTexture(&target);
    Transform& transform = TransformOf(camera);
    Matrix4x4f explicitView;
    explicitView.SetTranslate(Vector3f(0, 0, -5));
    Matrix4x4f explicitProjection;
    explicitProjection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);

    struct Case
    {
        const char* rule;
        bool explicitView, explicitProjection, explicitCulling;
        bool viewFollowsTransform, projectionFollowsFov, cullingFollowsClip;
    };
    // The culling matrix follows world-to-clip, which changes when either of its factors does.
    // With an explicit view the field of view still moves it, and with an explicit projection the
    // transform does, so only an explicit culling matrix holds it still.
    const Case cases[] = {
        {"implicit everything follows its settings", false, false, false, true, true, true},
        {"an explicit view keeps still until reset", true, false, false, false, true, true},
        {"an explicit projection keeps still until reset", false, true, false, true, false, true},
        {"an explicit culling matrix keeps still", false, false, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rule);
        // The round before left the camera moved and its field of view at 30. Without undoing
        // both, the changes further down would change nothing and the rows that expect a matrix to
        // follow would fail.
        camera.ResetWorldToCameraMatrix();
        camera.ResetProjectionMatrix();
        camera.ResetCullingMatrix();
        camera.ResetFieldOfView();
        transform.SetPosition(Vector3f(0, 0, 0));
        if (c.explicitView)
            camera.SetWorldToCameraMatrix(explicitView);
        if (c.explicitProjection)
            camera.SetProjectionMatrix(explicitProjection);
        if (c.explicitCulling)
            camera.SetCullingMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        // Reading the matrices here also fills the caches, so the later reads show whether a
        // change refreshes them. They are kept as copies because the camera's own values are about
        // to change.
        const Matrix4x4f viewBefore = camera.GetWorldToCameraMatrix();
        const Matrix4x4f projectionBefore = camera.GetProjectionMatrix();
        const Matrix4x4f cullingBefore = camera.GetCullingMatrix();

        transform.SetPosition(Vector3f(3, 4, 5));
        camera.SetFov(30.0f);
        // Comparing the two booleans checks both directions: a matrix that should follow must
        // differ, and one that should keep still must not.
        EXPECT_EQ(c.viewFollowsTransform, !MatricesApproximatelyEqual(viewBefore, camera.GetWorldToCameraMatrix()));
        EXPECT_EQ(c.projectionFollowsFov, !MatricesApproximatelyEqual(projectionBefore, camera.GetProjectionMatrix()));
        // World-to-clip is rebuilt from whatever the two are, explicit or not.
        Matrix4x4f product;
        MultiplyMatrices4x4(camera.GetProjectionMatrix(), camera.GetWorldToCameraMatrix(), product);
        EXPECT_TRUE(MatricesApproximatelyEqual(product, camera.GetWorldToClipMatrix()));
        EXPECT_EQ(c.cullingFollowsClip, !MatricesApproximatelyEqual(cullingBefore, camera.GetCullingMatrix()));
    }

    // An oblique projection leaves the skybox projection implicit: it follows the field of view.
    camera.ResetProjectionMatrix();
    Matrix4x4f oblique = camera.GetProjectionMatrix();
    // Only the depth row is changed, so x, y and w still project as the field of view and aspect
    // say.
    oblique.Get(2, 0) = 0.25f;
    camera.SetProjectionMatrix(oblique);
    Matrix4x4f skybox, expected;
    // Changed after the explicit projection is set, so the skybox matrix can match 50 degrees only
    // if it is still derived from the settings.
    camera.SetFov(50.0f);
    camera.GetSkyboxProjectionMatrix(camera.GetNear(), skybox);
    expected.SetPerspective(50.0f, camera.GetAspect(), camera.GetNear(), camera.GetFar());
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, skybox, 1e-4f));
    camera.SetTargetTexture(nullptr);
}

TEST_F(CameraMatrices, FiguresOfRectanglesEyesAndEdgeCases)
{
    Camera& camera = Make();
    RenderTexture& target = Texture(1000, 800);
    camera.SetTargetTexture(&target);
    // The rectangle reaches past the target: 500 to 1500 is cut at 1000 and 400 to 1200 at 800,
    // which leaves 500 by 400.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    EXPECT_EQ(Rectf(500, 400, 500, 400), camera.GetCameraRect(true));
    EXPECT_EQ(camera.GetCameraRect(true), camera.GetPhysicalViewportRect());

    // The way back from pixels divides by the target's size: 100 / 1000 = 0.1, 200 / 800 = 0.25,
    // and 500 / 1000 and 400 / 800 both give 0.5.
    camera.SetScreenViewportRect(Rectf(100, 200, 500, 400));
    EXPECT_EQ(Rectf(0.1f, 0.25f, 0.5f, 0.5f), camera.GetNormalizedViewportRect());

    // An orthographic camera of size 5 and aspect 2.
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
    camera.SetAspect(2.0f);
    Matrix4x4f ortho;
    // The size is half the height, so the edges are at 5 vertically and 5 * 2 = 10 horizontally.
    ortho.SetOrtho(-10, 10, -5, 5, camera.GetNear(), camera.GetFar());
    EXPECT_TRUE(MatricesApproximatelyEqual(ortho, camera.GetProjectionMatrix()));
    // The next check needs perspective, where a point on the camera plane has w 0 and cannot be
    // divided; an orthographic projection would still place it.
    camera.SetOrthographic(false);

    // A point on the camera plane has no screen position.
    bool ok = true;
    EXPECT_EQ(Vector3f(0, 0, 0), camera.WorldToScreenPoint(camera.GetPosition() + Vector3f(1, 0, 0), &ok));
    EXPECT_FALSE(ok);

    // Per-layer far distances: 0 means the far plane.
    float distances[kNumLayers] = {};
    distances[3] = 40.0f;
    camera.SetLayerCullDistances(distances);
    float out[kNumLayers];
    // The second argument is added to each distance: layer 3 gets 2 + 40 = 42, and layer 0, left
    // at zero, gets 2 plus the far plane.
    camera.CalculateFarCullDistances(out, 2.0f);
    EXPECT_EQ(2.0f + camera.GetFar(), out[0]);
    EXPECT_EQ(42.0f, out[3]);

    // Eye ranges: [first, end).
    struct EyeCase
    {
        int mask;
        bool mirror;
        int first, end;
    };
    // Bit 1 of the mask selects eye 0 and bit 2 eye 1. Mask 0 gives the empty range 1 to 1, so a
    // loop over it runs no pass, and mirror mode cuts both eyes down to the first.
    const EyeCase eyes[] = {{3, false, 0, 2}, {2, false, 1, 2}, {1, false, 0, 1}, {0, false, 1, 1}, {3, true, 0, 1}};
    for (const EyeCase& e : eyes)
    {
        camera.SetStereoTargetEye(e.mask);
        camera.SetStereoMirrorMode(e.mirror);
        // Neither value is a valid result, so an output left unwritten fails the checks.
        int first = -1, end = -1;
        camera.GetStereoEyeRange(first, end);
        EXPECT_EQ(e.first, first) << e.mask << " " << e.mirror;
        EXPECT_EQ(e.end, end) << e.mask << " " << e.mirror;
    }
    camera.SetStereoMirrorMode(false);
    camera.SetTargetTexture(nullptr);

    // Without a target or screen the target is 0 x 0: the screen rectangle cannot be stored.
    camera.SetScreenViewportRect(Rectf(10, 10, 50, 50));
    // Dividing by a target size of 0 would give no usable fractions, so an empty rectangle is
    // stored.
    EXPECT_EQ(Rectf(0, 0, 0, 0), camera.GetNormalizedViewportRect());
}

namespace
{
RenderQualityValues ShadowsToFifty()
{
    RenderQualityValues values;
    values.shadows = 2;
    values.shadowDistance = 50.0f;
    return values;
}
}  // namespace

// The shadow distance is the quality level's, cut at the far plane.
TEST_F(CameraMatrices, ShadowDistanceIsTheQualityDistanceUpToTheFarPlane)
{
    Camera& camera = Make();
    // The quality function is shared state outside the camera, so it has to be taken away again
    // before other tests run.
    SetRenderQualityFunction(ShadowsToFifty);
    camera.SetFar(1000.0f);
    EXPECT_EQ(50.0f, camera.CalculateShadowDistance());
    camera.SetFar(30.0f);
    // The smaller of the two counts: min(50, 30) = 30.
    EXPECT_EQ(30.0f, camera.CalculateShadowDistance());
    // Undoes the setting and at the same time prepares the last check, on a camera without quality
    // values.
    SetRenderQualityFunction(nullptr);
    EXPECT_EQ(0.0f, camera.CalculateShadowDistance()) << "no quality settings: no shadow distance";
}
