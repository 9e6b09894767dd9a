// The billboard writers against an independent numpy model of the same formulas
// (Tests/Data/billboard_model.py): a table over render modes, alignments, pivot, 2D and 3D and
// uniform rotation, the screen-size clamp, stretching and the texture sheet, every 52-byte vertex
// within 1e-5. Plus the render arrays' layout and the quad index pattern.
#include "Particles/Rendering/ParticleRenderData.h"
#include "Particles/Tests/ParticleTestSupport.h"

#include "Math/Rotations.h"
#include "Particles/ParticleBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
// Prepare turns each row of kCases into inputs, CaseJson writes them for the Python model, and
// Generate runs the same inputs through the billboard writer. The table test then compares the two
// sets of vertices, matching rows by position, so the table, the JSON and the model's output must
// keep one order. CaseJson and Generate must also agree on what a row leaves out, such as x and y
// rotation in 2D. The later tests need no model and check single quads, the render arrays, the
// indices, the size limits and the derived parameters.
struct TestParticle
{
    Vector3f position, velocity, animatedVelocity, rotation;
    uint32_t color;
    float sizeX, sizeY, frame;
};

// What a row changes from the defaults (perspective view from (1, 2, -8) turned slightly, system at
// the origin in world space, no clamp, 2D rotation, no sheet).
struct BillboardCase
{
    // Also the seed of the row's particles, so renaming a row changes its data.
    const char* name;
    // Like the other two hooks, this may be null, which keeps the defaults. It edits settings that
    // already hold their defaults, so a row states just its differences.
    std::function<void(ParticleRendererSettings&)> settings;
    std::function<void(ParticleRenderParams&)> params;
    bool uses3DRotation;
    bool uses3DSize;
    // One bit for each texture coordinate set the sheet applies to: 1 is the first set, 3 is both.
    uint32_t uvMask;
    // Runs on the generated particles, so a row can overwrite single ones by index. Prepare makes
    // seven of them.
    std::function<void(std::vector<TestParticle>&)> particles;
};

Matrix4x4f ViewFrom(const Vector3f& position, const Vector3f& euler)
{
    Matrix4x4f cameraToWorld;
    // The angles are in radians: the rows that look straight down pass 1.5707964 for a quarter
    // turn about x.
    cameraToWorld.SetTR(position, EulerToQuaternion(euler));
    Matrix4x4f worldToCamera;
    Matrix4x4f::Invert_General3D(cameraToWorld, worldToCamera);
    // The view looks down its negative z.
    for (int c = 0; c < 4; ++c)
        worldToCamera.Get(2, c) = -worldToCamera.Get(2, c);
    // Points in front of the camera now have negative depth. From a camera at (0, 0, -10) without
    // rotation, the origin is at depth 10 after the inversion and at -10 after the flip.
    return worldToCamera;
}

// A small deterministic generator for the particles of a row.
struct Lcg
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and give a fraction from 0 up to, but not
        // including, 1. A state whose upper bits are 8388608 gives 0.5, so Next(-2, 2) returns 0.
        return lo + (hi - lo) * float(state >> 8) / 16777216.0f;
    }
};

std::vector<TestParticle> SomeParticles(uint32_t seed, int n)
{
    Lcg r{seed};
    std::vector<TestParticle> out;
    for (int i = 0; i < n; ++i)
    {
        TestParticle p;
        // The language does not fix the order in which these arguments are drawn, so compilers may
        // assign the components differently. The comparison is unaffected, because the model
        // receives the finished values and not the seed.
        p.position = Vector3f(r.Next(-2, 2), r.Next(-1.5f, 1.5f), r.Next(-2, 3));
        p.velocity = Vector3f(r.Next(-3, 3), r.Next(-1, 4), r.Next(-3, 3));
        p.animatedVelocity = Vector3f(r.Next(-0.5f, 0.5f), 0.0f, r.Next(-0.5f, 0.5f));
        p.rotation = Vector3f(r.Next(-3, 3), r.Next(-3, 3), r.Next(-3.2f, 3.2f));
        // Alpha stays at 255 and the three lower bytes vary. The color is later compared as a
        // whole 32-bit value.
        p.color = 0xFF000000u | (uint32_t(r.Next(0, 255)) << 16) | (uint32_t(r.Next(0, 255)) << 8) | uint32_t(r.Next(0, 255));
        p.sizeX = r.Next(0.2f, 1.5f);
        p.sizeY = r.Next(0.2f, 1.5f);
        p.frame = r.Next(0, 0.99f);
        out.push_back(p);
    }
    return out;
}

// Makes Prepare find the rotation uniform, which selects the writer's uniform path. An empty list
// is fine, as the loop then never reads element 0.
void SameRotation(std::vector<TestParticle>& ps)
{
    for (TestParticle& p : ps)
        p.rotation = ps[0].rotation;
}

void AppendMatrix(std::ostringstream& out, const Matrix4x4f& m)
{
    out << "[";
    // The elements go out in memory order, so the model has to read them in the matrix's own
    // storage order.
    for (int i = 0; i < 16; ++i)
        out << (i ? "," : "") << m.GetPtr()[i];
    out << "]";
}

void AppendVector(std::ostringstream& out, const Vector3f& v) { out << "[" << v.x << "," << v.y << "," << v.z << "]"; }

struct PreparedCase
{
    ParticleRendererSettings settings;
    ParticleRenderParams params;
    // The parameters after CompleteParticleRenderParams, which the writer reads. The model gets
    // the raw ones above, apart from the sheet layout, and has to derive the rest by itself.
    ParticleRenderParams completed;
    std::vector<TestParticle> particles;
    bool uses3DRotation, uses3DSize;
};

// The order matters: defaults first, then the row's settings and parameters, then what depends on
// them (the depth row, the completed copy), and the uniform flag once the particles are final.
PreparedCase Prepare(const BillboardCase& row)
{
    PreparedCase c;
    c.uses3DRotation = row.uses3DRotation;
    c.uses3DSize = row.uses3DSize;
    ParticleRenderParams& p = c.params;
    p.viewMatrix = ViewFrom(Vector3f(1, 2, -8), Vector3f(0.2f, -0.1f, 0.05f));
    p.localToWorld = Matrix4x4f::identity;
    p.systemRotation = Matrix4x4f::identity;
    p.cameraVelocity = Vector3f(0.5f, -0.25f, 1.0f);
    // The low bits hold the tiles across and the bits from 14 up the tiles down, so this is a
    // sheet of 1 x 1. A layout of 4 | (2 << 14) means 4 across and 2 down, 8 frames.
    p.sheetLayout = 1u | (1u << 14);
    // Perspective, far-plane width over far 1.54: m_MinParticleSize 0, m_MaxParticleSize 0.5.
    p.sizeLimitScale = Vector2f(-0.0f, -1.54f * 0.5f);
    p.sizeLimitBias = Vector2f(0, 0);
    p.particleScale = Vector3f(1, 1, 1);
    if (row.settings)
        row.settings(c.settings);
    if (row.params)
        row.params(p);
    Matrix4x4f depth;
    // Computed after the row's hook, which may have replaced the view or the system's matrix. The
    // third row of the product gives a particle's view depth straight from its position.
    MultiplyMatrices3x4(p.viewMatrix, p.localToWorld, depth);
    for (int k = 0; k < 4; ++k)
        p.depthRow[k] = depth.Get(2, k);
    c.particles = SomeParticles(uint32_t(std::hash<std::string>()(row.name)), 7);
    if (row.particles)
        row.particles(c.particles);
    // Copied after the depth row is filled in, so both versions carry it.
    c.completed = p;
    CompleteParticleRenderParams(c.completed, c.settings, row.uvMask);
    // With 2D rotation just z counts, since x and y are neither sent to the model nor stored in
    // the buffer. With 3D rotation the three angles must match. The comparison is exact, so one
    // differing particle turns the flag off.
    bool uniform = true;
    for (const TestParticle& t : c.particles)
        uniform = uniform && (row.uses3DRotation ? (t.rotation.x == c.particles[0].rotation.x && t.rotation.y == c.particles[0].rotation.y &&
                                                    t.rotation.z == c.particles[0].rotation.z)
                                                 : t.rotation.z == c.particles[0].rotation.z);
    c.completed.uniformRotation = uniform;
    return c;
}

std::string CaseJson(const char* name, const PreparedCase& c)
{
    std::ostringstream out;
    // Nine significant digits are enough to restore any float exactly, so the model starts from
    // the same numbers as the writer.
    out.precision(9);
    const ParticleRendererSettings& s = c.settings;
    const ParticleRenderParams& p = c.params;
    out << "{\"name\":\"" << name << "\",\"uses3DRotation\":" << (c.uses3DRotation ? "true" : "false")
        << ",\"uses3DSize\":" << (c.uses3DSize ? "true" : "false") << ",\"settings\":{\"renderMode\":" << s.renderMode
        << ",\"renderAlignment\":" << s.renderAlignment << ",\"normalDirection\":" << s.normalDirection << ",\"lengthScale\":" << s.lengthScale
        << ",\"velocityScale\":" << s.velocityScale << ",\"cameraVelocityScale\":" << s.cameraVelocityScale << ",\"pivot\":";
    AppendVector(out, s.pivot);
    out << "},\"params\":{\"viewMatrix\":";
    AppendMatrix(out, p.viewMatrix);
    out << ",\"localToWorld\":";
    AppendMatrix(out, p.localToWorld);
    out << ",\"systemRotation\":";
    AppendMatrix(out, p.systemRotation);
    out << ",\"cameraVelocity\":";
    AppendVector(out, p.cameraVelocity);
    // The job's mask bits are part of the layout the writers read.
    out << ",\"sheetLayout\":" << c.completed.sheetLayout << ",\"depthRow\":[" << p.depthRow[0] << "," << p.depthRow[1] << "," << p.depthRow[2]
        << "," << p.depthRow[3] << "],\"sizeLimitScale\":[" << p.sizeLimitScale.x << "," << p.sizeLimitScale.y << "],\"sizeLimitBias\":["
        << p.sizeLimitBias.x << "," << p.sizeLimitBias.y << "],\"particleScale\":";
    AppendVector(out, p.particleScale);
    out << "},\"particles\":[";
    for (size_t i = 0; i < c.particles.size(); ++i)
    {
        const TestParticle& t = c.particles[i];
        out << (i ? "," : "") << "{\"position\":";
        AppendVector(out, t.position);
        out << ",\"velocity\":";
        AppendVector(out, t.velocity);
        out << ",\"animatedVelocity\":";
        AppendVector(out, t.animatedVelocity);
        out << ",\"rotation\":";
        // Must match what Generate stores: without 3D rotation the x and y angles never reach the
        // buffer, so the model sees zeros. In the same way sizeY repeats sizeX when the row has no
        // 3D size.
        AppendVector(out, c.uses3DRotation ? t.rotation : Vector3f(0, 0, t.rotation.z));
        out << ",\"color\":" << t.color << ",\"sizeX\":" << t.sizeX << ",\"sizeY\":" << (c.uses3DSize ? t.sizeY : t.sizeX)
            << ",\"frame\":" << t.frame << "}";
    }
    out << "]}";
    return out.str();
}

std::vector<BillboardVertex> Generate(const PreparedCase& c)
{
    const size_t n = c.particles.size();
    ParticleBuffer b;
    b.Reserve(64);
    // The optional channels are switched on before the buffer is resized and filled; the loop
    // below writes them under the same conditions.
    if (c.uses3DRotation)
        b.SetUses3DRotation();
    if (c.uses3DSize)
        b.SetUses3DSize();
    b.Resize(n);
    ParticleRenderArrays arrays;
    // The second argument asks for the frame array, the third for separate sizes per axis.
    arrays.Init(uint32_t(n), true, c.uses3DSize);
    for (size_t i = 0; i < n; ++i)
    {
        const TestParticle& t = c.particles[i];
        for (int a = 0; a < 3; ++a)
        {
            // Adding the axis to the X channel relies on the X, Y and Z channels being numbered in
            // a row.
            b.Channel(kParticlePositionX + a)[i] = t.position[a];
            b.Channel(kParticleVelocityX + a)[i] = t.velocity[a];
            b.Channel(kParticleAnimatedVelocityX + a)[i] = t.animatedVelocity[a];
        }
        b.Channel(kParticleRotationZ)[i] = t.rotation.z;
        if (c.uses3DRotation)
        {
            b.Channel(kParticleRotationX)[i] = t.rotation.x;
            b.Channel(kParticleRotationY)[i] = t.rotation.y;
        }
        arrays.colors[i] = t.color;
        arrays.sizeX[i] = t.sizeX;
        // Without 3D size, sizeY points at the same memory as sizeX, so an unguarded write would
        // replace the width that was just stored.
        if (c.uses3DSize)
            arrays.sizeY[i] = t.sizeY;
        arrays.frames[i] = t.frame;
    }
    // Four vertices for each particle.
    std::vector<BillboardVertex> out(4 * n);
    GenerateBillboardGeometry(c.completed, c.settings, b, arrays, out.data(), 0);
    // The arrays are one manually owned block, so they are released here once the vertices are
    // written.
    arrays.Free();
    return out;
}

// The columns are the name, the settings and parameter hooks, 3D rotation, 3D size, the texture
// set mask and the particle hook. A new row is picked up by the test without further changes, but
// it adds coverage only for features the Python model knows.
const BillboardCase kCases[] = {
    {"billboard_view_2d", nullptr, nullptr, false, false, 0, nullptr},
    {"billboard_view_2d_uniform", nullptr, nullptr, false, false, 0, SameRotation},
    {"billboard_view_3d", nullptr, nullptr, true, false, 0, nullptr},
    {"billboard_view_3d_uniform", nullptr, nullptr, true, false, 0, SameRotation},
    {"billboard_pivot_2d", [](ParticleRendererSettings& s) { s.pivot = Vector3f(0.3f, -0.2f, 0.1f); }, nullptr, false, false, 0, nullptr},
    {"billboard_pivot_2d_uniform", [](ParticleRendererSettings& s) { s.pivot = Vector3f(0.3f, -0.2f, 0.1f); }, nullptr, false, false, 0,
     SameRotation},
    {"billboard_pivot_3d", [](ParticleRendererSettings& s) { s.pivot = Vector3f(-0.5f, 0.25f, 0.4f); }, nullptr, true, false, 0, nullptr},
    {"billboard_size3d_3d_uniform", nullptr, nullptr, true, true, 0, SameRotation},
    // A pivot of squared length 0.000004 is no pivot: the uniform path.
    {"billboard_tiny_pivot", [](ParticleRendererSettings& s) { s.pivot = Vector3f(0.002f, 0, 0); }, nullptr, false, false, 0, nullptr},
    {"billboard_world_scaled_local_space",
     [](ParticleRendererSettings& s) { s.renderAlignment = kParticleRenderAlignmentWorld; },
     [](ParticleRenderParams& p) {
         p.localToWorld.SetTRS(Vector3f(0.5f, -1, 2), EulerToQuaternion(Vector3f(0.4f, 0.9f, -0.3f)), Vector3f(2, 1, 3));
         // Repeats the scale built into the matrix above. The two are separate inputs, so a row
         // that scales the system has to set both alike.
         p.particleScale = Vector3f(2, 1, 3);
     },
     false, false, 0, nullptr},
    {"billboard_local_alignment_3d_size",
     [](ParticleRendererSettings& s) {
         s.renderAlignment = kParticleRenderAlignmentLocal;
         s.normalDirection = 0.0f;
     },
     [](ParticleRenderParams& p) { p.systemRotation.SetTR(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(-0.7f, 0.2f, 1.1f))); }, false,
     true, 0, nullptr},
    {"billboard_unknown_alignment_is_view", [](ParticleRendererSettings& s) { s.renderAlignment = 7; }, nullptr, false, false, 0, nullptr},
    // Screen-size limits 0.1 and 0.2 of the view width: small particles grow, large ones shrink (a
    // 2 x 1 particle stays twice as wide), one behind the camera collapses to its point.
    {"billboard_clamped",
     [](ParticleRendererSettings& s) {
         // CaseJson does not send this minimum or the maximum below it to the model. The limits
         // reach it through sizeLimitScale, which therefore has to use the same 0.1 and 0.2.
         s.minParticleSize = 0.1f;
         s.maxParticleSize = 0.2f;
     },
     [](ParticleRenderParams& p) { p.sizeLimitScale = Vector2f(-1.54f * 0.1f, -1.54f * 0.2f); }, false, true, 0,
     [](std::vector<TestParticle>& ps) {
         // At depth -10 the limits are 1.54 and 3.08, so a size of 0.05 lies well under the
         // minimum and the 9 below it well over the maximum.
         ps[0].sizeX = ps[0].sizeY = 0.05f;
         ps[1].sizeX = ps[1].sizeY = 9.0f;
         ps[2].sizeX = 2.0f;
         ps[2].sizeY = 1.0f;
         ps[3].position = Vector3f(1, 2, -12);  // behind the camera
         ps[4].sizeX = ps[4].sizeY = 0.0f;
     }},
    {"billboard_orthographic_clamp", nullptr,
     [](ParticleRenderParams& p) {
         // With no scale the depth drops out and the bias alone is the limit: 0.8 to 1.2 at any
         // distance. The generated sizes run from 0.2 to 1.5 and can fall on either side.
         p.sizeLimitScale = Vector2f(0, 0);
         p.sizeLimitBias = Vector2f(0.8f, 1.2f);
     },
     false, false, 0, nullptr},
    {"stretch",
     [](ParticleRendererSettings& s) {
         s.renderMode = kParticleRenderModeStretch;
         // Both velocity factors are set, so the particle's own motion and the camera velocity
         // from Prepare both affect the stretch.
         s.velocityScale = 0.1f;
         s.cameraVelocityScale = 0.5f;
     },
     nullptr, false, false, 0,
     [](std::vector<TestParticle>& ps) {
         ps[0].velocity = ps[0].animatedVelocity = Vector3f(0, 0, 0);  // no direction: one point
     }},
    {"stretch_pivot",
     [](ParticleRendererSettings& s) {
         s.renderMode = kParticleRenderModeStretch;
         s.pivot = Vector3f(0.4f, -0.3f, 0.7f);
         s.lengthScale = 3.0f;
         s.normalDirection = 0.25f;
     },
     nullptr, false, true, 0, nullptr},
    {"stretch_local_space", [](ParticleRendererSettings& s) { s.renderMode = kParticleRenderModeStretch; },
     [](ParticleRenderParams& p) { p.localToWorld.SetTR(Vector3f(1, 0, 0), EulerToQuaternion(Vector3f(0, 1.2f, 0))); }, false, false, 0,
     nullptr},
    {"horizontal", [](ParticleRendererSettings& s) { s.renderMode = kParticleRenderModeHorizontalBillboard; }, nullptr, false, false, 0,
     nullptr},
    {"horizontal_pivot",
     [](ParticleRendererSettings& s) {
         s.renderMode = kParticleRenderModeHorizontalBillboard;
         s.pivot = Vector3f(0.5f, 0.5f, 0);
         s.normalDirection = 0.5f;
     },
     nullptr, false, true, 0, nullptr},
    {"vertical", [](ParticleRendererSettings& s) { s.renderMode = kParticleRenderModeVerticalBillboard; },
     [](ParticleRenderParams& p) { p.particleScale = Vector3f(1.5f, 0.5f, 2.0f); }, false, false, 0, nullptr},
    // Looking straight down: the vertical billboard's first axis is degenerate, (0, 0, 0).
    {"vertical_from_above", [](ParticleRendererSettings& s) { s.renderMode = kParticleRenderModeVerticalBillboard; },
     [](ParticleRenderParams& p) { p.viewMatrix = ViewFrom(Vector3f(0, 10, 0), Vector3f(1.5707964f, 0, 0)); }, false, false, 0, nullptr},
    {"sheet_both_sets", nullptr, [](ParticleRenderParams& p) { p.sheetLayout = 4u | (4u << 14); }, false, false, 3,
     [](std::vector<TestParticle>& ps) { ps[0].frame = 0.3f; }},
    {"sheet_first_set_only", nullptr, [](ParticleRenderParams& p) { p.sheetLayout = 3u | (2u << 14); }, false, false, 1, nullptr},
    // Tile counts of 0 (a script can store them) count as 1.
    {"sheet_zero_tiles", nullptr, [](ParticleRenderParams& p) { p.sheetLayout = 0u; }, false, false, 3, nullptr},
};
}  // namespace

TEST(ParticleBillboards, VerticesMatchTheIndependentModel)
{
    // The process id keeps test processes that run at the same time out of each other's files.
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("qorva_billboards_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<PreparedCase> prepared;
    std::ostringstream json;
    json << "[";
    for (const BillboardCase& row : kCases)
    {
        prepared.push_back(Prepare(row));
        // The row is already in the list at this point, so a size above 1 means that it needs a
        // comma before it.
        json << (prepared.size() > 1 ? "," : "") << CaseJson(row.name, prepared.back());
    }
    json << "]";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // Python process opens it.
    std::ofstream(folder / "cases.json") << json.str();
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Particles/Tests/Data/billboard_model.py " +
                                (folder / "cases.json").string() + " " + (folder / "vertices.txt").string();
    // The model has to exit with 0, as without its output there is nothing to compare. The command
    // is printed on failure so that it can be run by hand.
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    std::ifstream in(folder / "vertices.txt");
    size_t rowIndex = 0;
    std::string word, name;
    size_t vertexCount = 0;
    // Each case starts with a header of the word case, the name and the vertex count. The loop
    // ends when no header can be read, so output that stops early is caught by the row count after
    // the loop.
    while (in >> word >> name >> vertexCount)
    {
        ASSERT_EQ("case", word);
        ASSERT_LT(rowIndex, prepared.size());
        SCOPED_TRACE(name);
        const std::vector<BillboardVertex> ours = Generate(prepared[rowIndex]);
        ASSERT_EQ(ours.size(), vertexCount);
        for (size_t v = 0; v < vertexCount; ++v)
        {
            // Three position, three normal, one color, two texture and four tangent values make
            // 13. They are read as doubles because a 32-bit color does not fit a float exactly.
            double model[13];
            for (double& x : model)
                in >> x;
            const BillboardVertex& o = ours[v];
            // Slot 6 is the color's place and holds a dummy 0; the loop compares the color
            // separately and as an integer.
            const float got[13] = {o.position.x, o.position.y, o.position.z, o.normal.x, o.normal.y, o.normal.z, 0.0f,
                                   o.uv0.x,      o.uv0.y,      o.tangent[0], o.tangent[1], o.tangent[2], o.tangent[3]};
            for (int k = 0; k < 13; ++k)
            {
                if (k == 6)
                {
                    EXPECT_EQ(uint32_t(model[6]), o.color) << "vertex " << v;
                    continue;
                }
                // The tolerance is absolute up to a magnitude of 1 and relative above it: a
                // component of 20 may differ by 0.0002.
                EXPECT_NEAR(model[k], got[k], 1e-5 * std::max(1.0, std::fabs(model[k]))) << "vertex " << v << " component " << k;
            }
        }
        ++rowIndex;
    }
    EXPECT_EQ(prepared.size(), rowIndex);
    // Reached when no assertion stopped the test, so a fatal failure leaves the JSON and the
    // vertices in the folder for inspection.
    std::filesystem::remove_all(folder);
}

// Spot values the table's rows also cover, stated as the quads' geometry.
TEST(ParticleBillboards, KnownQuads)
{
    ParticleRendererSettings settings;
    ParticleRenderParams params;
    params.viewMatrix = ViewFrom(Vector3f(0, 0, -10), Vector3f(0, 0, 0));
    params.localToWorld = Matrix4x4f::identity;
    params.sheetLayout = 1u | (1u << 14);
    // The particle at the origin is at depth -10, which gives a maximum of 10 and a minimum of 0,
    // so the quad of size 1 keeps its size.
    params.sizeLimitScale = Vector2f(0, -1.0f);
    Matrix4x4f depth;
    MultiplyMatrices3x4(params.viewMatrix, params.localToWorld, depth);
    for (int k = 0; k < 4; ++k)
        params.depthRow[k] = depth.Get(2, k);
    ParticleBuffer b;
    b.Reserve(64);
    b.Resize(1);
    // The channels are cleared explicitly, without relying on what Resize leaves in them. Optional
    // channels that are not switched on have no storage and are skipped.
    for (int c = 0; c < kParticleFloatChannelCount; ++c)
        if (b.IsChannelPresent(c))
            b.Channel(c)[0] = 0.0f;
    ParticleRenderArrays arrays;
    arrays.Init(1, false, false);
    arrays.colors[0] = 0xFFFFFFFFu;
    arrays.sizeX[0] = 1.0f;
    BillboardVertex v[4];
    // Completion works on a copy, so that params stays raw and can be completed again for another
    // render mode below.
    ParticleRenderParams completed = params;
    CompleteParticleRenderParams(completed, settings, 0);
    completed.uniformRotation = true;
    GenerateBillboardGeometry(completed, settings, b, arrays, v, 0);
    // Vertex 0 at -0.5 right + 0.5 up, vertex 2 at +0.5 right - 0.5 up; normals face the viewer.
    const Vector3f right = completed.cameraToWorld.GetAxisX(), up = completed.cameraToWorld.GetAxisY();
    EXPECT_LT(Magnitude(v[0].position - (right * -0.5f + up * 0.5f)), 1e-6f);
    EXPECT_LT(Magnitude(v[2].position - (right * 0.5f - up * 0.5f)), 1e-6f);
    EXPECT_NEAR(1.0f, Magnitude(v[1].normal), 1e-6f);
    // Vertex 0 is the top-left corner and vertex 3 the bottom-left, so the second texture
    // coordinate is 1 at the top and 0 at the bottom.
    EXPECT_EQ(Vector2f(0, 1), v[0].uv0);
    EXPECT_EQ(Vector2f(0, 0), v[3].uv0);
    // A quarter turn moves vertex 0 to the top-right corner: clockwise.
    b.Channel(kParticleRotationZ)[0] = 1.5707964f;
    GenerateBillboardGeometry(completed, settings, b, arrays, v, 0);
    EXPECT_LT(Magnitude(v[0].position - (right * 0.5f + up * 0.5f)), 1e-6f);
    // Horizontal, size 1, rotation 0: corners at (±0.35355, 0, ±0.35355).
    b.Channel(kParticleRotationZ)[0] = 0.0f;
    // The mode decides the quad's axes, which are derived during completion. The parameters are
    // therefore reset and completed again before the next quad.
    settings.renderMode = kParticleRenderModeHorizontalBillboard;
    completed = params;
    CompleteParticleRenderParams(completed, settings, 0);
    GenerateBillboardGeometry(completed, settings, b, arrays, v, 0);
    for (const BillboardVertex& corner : v)
    {
        // The corners lie 0.5 from the centre along the diagonals: 0.5 times the cosine of 45
        // degrees is 0.35355.
        EXPECT_NEAR(0.35355f, std::fabs(corner.position.x), 1e-5f);
        EXPECT_NEAR(0.0f, corner.position.y, 1e-6f);
        EXPECT_NEAR(0.35355f, std::fabs(corner.position.z), 1e-5f);
    }
    // Mesh mode and an empty buffer write nothing.
    BillboardVertex untouched[4];
    // A known byte pattern makes any write visible. Both calls use the same array, and one check
    // at the end covers them.
    std::memset(static_cast<void*>(untouched), 0x5A, sizeof(untouched));
    settings.renderMode = kParticleRenderModeMesh;
    GenerateBillboardGeometry(completed, settings, b, arrays, untouched, 0);
    b.Resize(0);
    // Back to a mode that does write quads, so the empty buffer is what keeps the vertices
    // untouched.
    settings.renderMode = kParticleRenderModeBillboard;
    GenerateBillboardGeometry(completed, settings, b, arrays, untouched, 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(untouched);
    for (size_t i = 0; i < sizeof(untouched); ++i)
        ASSERT_EQ(0x5A, bytes[i]);
    arrays.Free();
}

TEST(ParticleRenderArrays, OneBlockLaidOutByCount)
{
    ParticleRenderArrays arrays;
    arrays.Init(0, true, true);
    EXPECT_EQ(nullptr, arrays.colors);
    EXPECT_EQ(nullptr, arrays.sizeX);
    EXPECT_EQ(nullptr, arrays.frames);
    // Each array is rounded up to a multiple of 16 bytes: 5 elements of 4 bytes take 32. Colors
    // and one size array make 64; two more sizes and the frames make five arrays, 160.
    EXPECT_EQ(64u, ParticleRenderArrays::BlockBytes(5, false, false));
    EXPECT_EQ(160u, ParticleRenderArrays::BlockBytes(5, true, true));
    arrays.Init(5, false, false);
    EXPECT_EQ(5u, arrays.count);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(arrays.colors) % 16);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(arrays.colors) + 32, reinterpret_cast<uint8_t*>(arrays.sizeX));
    // With one size per particle the three pointers share an array, so readers can use sizeY and
    // sizeZ without checking the mode.
    EXPECT_EQ(arrays.sizeX, arrays.sizeY);
    EXPECT_EQ(arrays.sizeX, arrays.sizeZ);
    EXPECT_EQ(nullptr, arrays.frames);
    arrays.Free();
    arrays.Init(5, true, true);
    // The distance is 8 floats for 5 particles because of the padding.
    EXPECT_EQ(arrays.sizeX + 8, arrays.sizeY);
    EXPECT_EQ(arrays.sizeY + 8, arrays.sizeZ);
    EXPECT_EQ(arrays.sizeZ + 8, arrays.frames);
    arrays.Free();
}

TEST(ParticleRenderArrays, QuadIndexPattern)
{
    uint16_t indices[18];
    WriteQuadIndices(indices, 3);
    // Quad i starts at vertex 4 * i and is split along the diagonal from its first to its third
    // corner, so three quads need 18 indices.
    const uint16_t expected[18] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(expected[i], indices[i]);
}

TEST(ParticleRenderParams, SizeLimitsOfPerspectiveAndOrthographicCameras)
{
    Vector2f scale, bias;
    // Perspective: the limits scale with the depth; a far-plane width of 20 at far 10.
    ComputeParticleSizeLimits(false, 20.0f, 10.0f, 0.1f, 0.5f, scale, bias);
    // The width over the far distance is 2, so a fraction of 0.1 gives 0.2. It is negative because
    // depths in front of the camera are negative.
    EXPECT_FLOAT_EQ(-0.2f, scale.x);
    EXPECT_FLOAT_EQ(-1.0f, scale.y);
    EXPECT_EQ(Vector2f(0, 0), bias);
    // At depth -5 (in front) the view is 10 wide: limits 1 and 5; behind the camera the minimum is
    // negative, which collapses the quad (the billboard rows test that).
    EXPECT_FLOAT_EQ(1.0f, -5.0f * scale.x + bias.x);
    EXPECT_FLOAT_EQ(5.0f, -5.0f * scale.y + bias.y);
    EXPECT_LT(2.0f * scale.x + bias.x, 0.0f);
    // A minimum of 0 gives a limit of 0 (or -0) everywhere.
    ComputeParticleSizeLimits(false, 20.0f, 10.0f, 0.0f, 0.5f, scale, bias);
    // Floating-point comparison treats 0 and -0 as equal, so either sign passes.
    EXPECT_EQ(0.0f, -5.0f * scale.x + bias.x);
    // Orthographic: constants.
    ComputeParticleSizeLimits(true, 8.0f, 10.0f, 0.25f, 0.5f, scale, bias);
    EXPECT_EQ(Vector2f(0, 0), scale);
    // A quarter and a half of the view width of 8.
    EXPECT_FLOAT_EQ(2.0f, bias.x);
    EXPECT_FLOAT_EQ(4.0f, bias.y);
    // Non-finite results: the minimum becomes the largest float, the maximum the smallest normal.
    ComputeParticleSizeLimits(false, std::numeric_limits<float>::infinity(), 10.0f, 0.1f, 0.5f, scale, bias);
    EXPECT_EQ(std::numeric_limits<float>::max(), scale.x);
    // For a float, min() is the smallest positive normal number, not the most negative value.
    EXPECT_EQ(std::numeric_limits<float>::min(), scale.y);
    ComputeParticleSizeLimits(false, 20.0f, 0.0f, 0.0f, 0.5f, scale, bias);  // 0 / 0 and -inf
    EXPECT_EQ(std::numeric_limits<float>::max(), scale.x);
    EXPECT_EQ(std::numeric_limits<float>::min(), scale.y);
}

TEST(ParticleRenderParams, NormalBendAndAxes)
{
    ParticleRendererSettings settings;
    ParticleRenderParams p;
    p.viewMatrix = ViewFrom(Vector3f(0, 0, -10), Vector3f(0, 0, 0));
    p.localToWorld = Matrix4x4f::identity;
    p.sheetLayout = 0;
    // m_NormalDirection 1: the bend is cos 90° in float (about -4.4e-8) and the offset the unit
    // backward axis; tiles of 0 count as 1, frame count 1.
    CompleteParticleRenderParams(p, settings, 0);
    // The settings are untouched here, so a normal direction of 1 is their default.
    EXPECT_NEAR(0.0f, p.normalBend, 1e-7f);
    EXPECT_NEAR(1.0f, Magnitude(p.normalOffset), 1e-6f);
    EXPECT_NEAR(-1.0f, p.normalOffset.z, 1e-6f);  // towards the camera at z = -10
    EXPECT_EQ(1.0f, p.frameCount);
    EXPECT_EQ(1.0f, p.tileWidth);
    EXPECT_EQ(0u, SheetChannelMask(p.sheetLayout));
    // m_NormalDirection 0 in stretch mode: full bend, no offset.
    settings.normalDirection = 0.0f;
    settings.renderMode = kParticleRenderModeStretch;
    ParticleRenderParams q = p;
    // The copy comes from parameters that were already completed, so the layout is set anew and
    // completion has to recompute the derived values.
    q.sheetLayout = 4u | (2u << 14);
    CompleteParticleRenderParams(q, settings, 0x3);
    EXPECT_FLOAT_EQ(1.0f, q.normalBend);
    EXPECT_NEAR(0.0f, Magnitude(q.normalOffset), 1e-6f);
    // Four tiles across times two down; one tile covers a quarter of the width and half of the
    // height.
    EXPECT_EQ(8.0f, q.frameCount);
    EXPECT_EQ(0.25f, q.tileWidth);
    EXPECT_EQ(0.5f, q.tileHeight);
    // The mask passed to completion is stored in the sheet layout and read back from there, next
    // to the tile counts.
    EXPECT_EQ(3u, SheetChannelMask(q.sheetLayout));
    // A vertical billboard seen from straight above: the first axis is degenerate.
    settings.renderMode = kParticleRenderModeVerticalBillboard;
    ParticleRenderParams v = p;
    v.viewMatrix = ViewFrom(Vector3f(0, 10, 0), Vector3f(1.5707964f, 0, 0));
    CompleteParticleRenderParams(v, settings, 0);
    // Compared exactly: the degenerate axis has to be a true zero vector, not rounding noise
    // scaled up to unit length.
    EXPECT_EQ(Vector3f(0, 0, 0), v.axisA);
}
