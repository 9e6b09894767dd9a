// The asset games run as a user runs them: the demo written again by the tool, run by the real
// player, their scripts' logs checked against own computations.
// - The built-in primitives (batch mode): a Plane primitive is picked by rays over its whole surface
//   (hit point, normal and distance against the ray's crossing with the plane of the logged matrix)
//   and missed beyond its edges, a ball dropped on a level Plane rests on it, every primitive's mesh
//   reads back as the tool wrote it (the cube, plane and sphere against the tool's own scene
//   description, which holds the same data; the cylinder, capsule and quad on their surfaces), with
//   no line of a mesh that cannot be read, and every primitive's collider fits its mesh: rays from
//   all round hit and miss it as they hit and miss an own model of the surface.
// - A screenshot (the headless GL device): a render texture two cameras cleared, read back into a
//   `new Texture2D(w, h)`, is the picture of the two clears, without an error line.
// - A mod loaded twice (batch mode): 200 components of a type of the second copy make one run-time
//   script asset, and are each of that copy's class.
#include "TestGameSupport.h"

#include "DemoSceneDescription.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
using Vec3 = std::array<double, 3>;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 Plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

std::vector<double> Numbers(const std::string& text)
{
    std::istringstream in(text);
    std::vector<double> values;
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}

// Under the leak checker, the environment setting that also suppresses the managed runtime's own
// blocks: the runtime copies the bytes of an assembly a script loads from an array and keeps the
// copy as long as the assembly is loaded, which is until the process ends (reported from the
// runtime's unnamed frames alone). Only a game that loads such an assembly runs with it; empty
// outside the sanitizer runs.
std::string RawAssemblyLeakSetting(const Scratch& scratch)
{
    const char* options = std::getenv("LSAN_OPTIONS");
    if (options == nullptr)
        return std::string();
    std::string text = options;
    const std::string key = "suppressions=";
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return std::string();
    const size_t begin = at + key.size();
    const size_t end = text.find(' ', begin);
    const std::string base = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    const fs::path extended = scratch.root / "lsan-suppressions.txt";
    const std::string content = ReadText(base) + "\n# The copy of a script's raw-loaded assembly.\nleak:libmonosgen-2.0.so.1\n";
    if (FILE* out = std::fopen(extended.c_str(), "w"))
    {
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
    }
    text.replace(begin, base.size(), extended.string());
    return "LSAN_OPTIONS='" + text + "' ";
}

// The game made with `option` and run by the real player (batch mode or the headless GL device);
// empty when the tool and the player ended well, else what they said. `rawAssemblies`: the game's
// scripts load assemblies from arrays.
std::string RunGame(const Scratch& scratch, const std::string& option, bool batch, std::string& log, bool rawAssemblies = false)
{
    const fs::path game = scratch.root / "game";
    if (testgame::MakeTestGame(scratch, game, option) != 0)
        return "tool: " + ReadText(scratch.root / "tool.out");
    const fs::path logFile = scratch.root / "game.log";
    // The scripts quit by themselves within a few frames; the time-out only ends a hung run.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + (rawAssemblies ? RawAssemblyLeakSetting(scratch) : std::string()) +
                                "HOME='" + (scratch.root / "home").string() + "' timeout 120 '" +
                                (game / "Demo").string() + "' " + (batch ? "-batchmode " : "") +
                                "-screen-width 160 -screen-height 120 -logFile '" + logFile.string() + "' > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    log = ReadText(logFile);
    return status != 0 ? "player: " + log + ReadText(scratch.root / "player.out") : std::string();
}

struct LoggedMesh
{
    bool readable = false;
    std::vector<float> positions;
    std::vector<int> indices;
};

std::map<std::string, LoggedMesh> LoggedMeshes(const std::string& text)
{
    std::map<std::string, LoggedMesh> meshes;
    const std::regex line("DemoPrimitives: mesh (\\S+) readable (\\S+) vertices (\\d+) ([^\\n]*) triangles (\\d+)([^\\n]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    {
        LoggedMesh& mesh = meshes[(*it)[1]];
        mesh.readable = (*it)[2] == "True";
        for (double v : Numbers((*it)[4]))
            mesh.positions.push_back(static_cast<float>(v));
        for (double v : Numbers((*it)[6]))
            mesh.indices.push_back(static_cast<int>(v));
        EXPECT_EQ(mesh.positions.size(), std::stoul((*it)[3]) * 3) << (*it)[1];
        EXPECT_EQ(mesh.indices.size(), std::stoul((*it)[5])) << (*it)[1];
    }
    return meshes;
}

// The vertices of a logged mesh, each on the surface `distance` (0 on it) tells, and its triangles
// whole and within the vertices.
template<class Distance>
void ExpectOnSurface(const std::string& name, const LoggedMesh& mesh, size_t vertices, size_t indices, Distance distance)
{
    SCOPED_TRACE(name);
    EXPECT_TRUE(mesh.readable);
    ASSERT_EQ(mesh.positions.size(), vertices * 3);
    EXPECT_EQ(mesh.indices.size(), indices);
    for (size_t i = 0; i < vertices; ++i)
        EXPECT_NEAR(distance(Vec3{mesh.positions[i * 3], mesh.positions[i * 3 + 1], mesh.positions[i * 3 + 2]}), 0.0, 1e-5)
            << "vertex " << i;
    for (int index : mesh.indices)
        EXPECT_LT(static_cast<size_t>(index), vertices);
}
const double kGraze = 1e-3;

// The first crossing of the ray (o, unit d) into a sphere, at t >= 0; false when it misses.
bool RaySphere(const Vec3& o, const Vec3& d, const Vec3& c, double r, double& t)
{
    const Vec3 m = Sub(o, c);
    const double b = Dot(m, d), q = Dot(m, m) - r * r;
    const double disc = b * b - q;
    if (disc < 0)
        return false;
    t = -b - std::sqrt(disc);
    return t >= 0;
}

// Into a capsule round the segment a..b: its side (an infinite cylinder cut at the ends) or one of
// its end spheres, whichever comes first.
bool RayCapsule(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, double r, double& t)
{
    bool found = false;
    t = 1e300;
    const Vec3 axis = Sub(b, a);
    const double len = Length(axis);
    const Vec3 u = Scaled(axis, 1.0 / len);
    const Vec3 m = Sub(o, a);
    const Vec3 dp = Sub(d, Scaled(u, Dot(d, u))), mp = Sub(m, Scaled(u, Dot(m, u)));
    const double qa = Dot(dp, dp), qb = Dot(dp, mp), qc = Dot(mp, mp) - r * r;
    if (qa > 0 && qb * qb - qa * qc >= 0)
    {
        const double side = (-qb - std::sqrt(qb * qb - qa * qc)) / qa;
        const double along = Dot(Plus(m, Scaled(d, side)), u);
        if (side >= 0 && along >= 0 && along <= len)
        {
            t = side;
            found = true;
        }
    }
    for (const Vec3& end : {a, b})
    {
        double te;
        if (RaySphere(o, d, end, r, te) && te < t)
        {
            t = te;
            found = true;
        }
    }
    return found;
}

// Into a box of half extents h round c (axis-aligned); the face normal it enters through.
bool RayBox(const Vec3& o, const Vec3& d, const Vec3& c, const Vec3& h, double& t, Vec3& normal)
{
    double enter = -1e300, leave = 1e300;
    int axis = -1;
    for (int i = 0; i < 3; ++i)
    {
        const double lo = c[i] - h[i] - o[i], hi = c[i] + h[i] - o[i];
        if (std::fabs(d[i]) < 1e-12)
        {
            if (lo > 0 || hi < 0)
                return false;
            continue;
        }
        double t0 = lo / d[i], t1 = hi / d[i];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > enter)
        {
            enter = t0;
            axis = i;
        }
        leave = std::min(leave, t1);
    }
    if (enter > leave || enter < 0 || axis < 0)
        return false;
    t = enter;
    normal = {0, 0, 0};
    normal[axis] = d[axis] > 0 ? -1 : 1;
    return true;
}

// A primitive's collider as its own model: a sphere, a capsule round a segment, a box, or a flat
// rectangle (the Plane's and the Quad's meshes, their bounds in their plane); grown by `grow`.
struct PrimitiveModel
{
    enum Kind
    {
        kSphere,
        kCapsule,
        kBox,
        kRectangle
    } kind;
    Vec3 centre{}, half{};
    double radius = 0;
    int flatAxis = 1;  // the rectangle's normal axis

    bool Hit(const Vec3& o, const Vec3& d, double grow, double& t, Vec3& normal) const
    {
        switch (kind)
        {
            case kSphere:
                if (!RaySphere(o, d, centre, radius + grow, t))
                    return false;
                normal = Sub(Plus(o, Scaled(d, t)), centre);
                normal = Scaled(normal, 1.0 / Length(normal));
                return true;
            case kCapsule:
            {
                const Vec3 a = Sub(centre, Vec3{0, half[1], 0}), b = Plus(centre, Vec3{0, half[1], 0});
                if (!RayCapsule(o, d, a, b, radius + grow, t))
                    return false;
                const Vec3 p = Plus(o, Scaled(d, t));
                const Vec3 onAxis = {centre[0], std::clamp(p[1], a[1], b[1]), centre[2]};
                normal = Sub(p, onAxis);
                normal = Scaled(normal, 1.0 / Length(normal));
                return true;
            }
            case kBox: return RayBox(o, d, centre, Plus(half, Vec3{grow, grow, grow}), t, normal);
            case kRectangle:
            {
                const int k = flatAxis;
                if (std::fabs(d[k]) < 1e-12)
                    return false;
                t = (centre[k] - o[k]) / d[k];
                if (t < 0)
                    return false;
                const Vec3 p = Plus(o, Scaled(d, t));
                for (int i = 0; i < 3; ++i)
                    if (i != k && std::fabs(p[i] - centre[i]) > half[i] + grow)
                        return false;
                normal = {0, 0, 0};
                normal[k] = d[k] > 0 ? -1 : 1;
                return true;
            }
        }
        return false;
    }
};

// Every primitive's collider against its own model: the rays the script cast at it from all round
// hit where the model is hit (point, normal against the ray, distance, the primitive's collider)
// and miss where it is missed; rays that graze the model within 1e-3 are left out. The Capsule
// and the Cylinder have capsule colliders of height 2 round their 2 m meshes.
void ExpectCollidersFitTheirMeshes(const std::string& text, const std::map<std::string, LoggedMesh>& meshes)
{
    std::map<std::string, PrimitiveModel> models;
    const std::regex collider("DemoPrimitives: collider (\\S+) at (\\S+ \\S+ \\S+) class (\\S+)([^\\n]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), collider), end; it != end; ++it)
    {
        const std::string name = (*it)[1], kind = (*it)[3];
        const std::vector<double> at = Numbers((*it)[2]);
        ASSERT_EQ(at.size(), 3u);
        std::map<std::string, std::vector<double>> fields;
        std::istringstream words((*it)[4].str());
        std::string word, key;
        while (words >> word)
        {
            char* stop = nullptr;
            const double value = std::strtod(word.c_str(), &stop);
            if (*stop == '\0' && stop != word.c_str())
                fields[key].push_back(value);
            else
                key = word;
        }
        PrimitiveModel model;
        model.centre = {at[0], at[1], at[2]};
        if (kind == "CapsuleCollider")
        {
            SCOPED_TRACE(name);
            EXPECT_EQ(fields["height"], std::vector<double>{2.0}) << "the capsule collider of height 2 round its 2 m mesh";
            EXPECT_EQ(fields["radius"], std::vector<double>{0.5});
            EXPECT_EQ(fields["direction"], std::vector<double>{1.0});
            EXPECT_EQ(fields["center"], (std::vector<double>{0, 0, 0}));
            model.kind = PrimitiveModel::kCapsule;
            model.radius = 0.5;
            model.half = {0, 0.5, 0};  // the end spheres' centres, half the height less the radius
        }
        else if (kind == "SphereCollider")
        {
            EXPECT_EQ(fields["radius"], std::vector<double>{0.5});
            model.kind = PrimitiveModel::kSphere;
            model.radius = 0.5;
        }
        else if (kind == "BoxCollider")
        {
            EXPECT_EQ(fields["size"], (std::vector<double>{1, 1, 1}));
            model.kind = PrimitiveModel::kBox;
            model.half = {0.5, 0.5, 0.5};
        }
        else
        {
            EXPECT_EQ(kind, "MeshCollider") << name;
            // The mesh's own rectangle: its bounds, flat along one axis.
            const LoggedMesh& mesh = meshes.at(name);
            Vec3 lo = {1e300, 1e300, 1e300}, hi = {-1e300, -1e300, -1e300};
            for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
                for (int k = 0; k < 3; ++k)
                {
                    lo[k] = std::min(lo[k], double(mesh.positions[i + k]));
                    hi[k] = std::max(hi[k], double(mesh.positions[i + k]));
                }
            model.kind = PrimitiveModel::kRectangle;
            for (int k = 0; k < 3; ++k)
            {
                model.half[k] = 0.5 * (hi[k] - lo[k]);
                model.centre[k] += 0.5 * (hi[k] + lo[k]);
                if (model.half[k] == 0)
                    model.flatAxis = k;
            }
        }
        models[name] = model;
    }
    ASSERT_EQ(models.size(), 6u) << text;
    EXPECT_EQ(models.at("Cylinder").kind, PrimitiveModel::kCapsule);

    std::map<std::string, int> hits, misses, grazing;
    const std::regex probe("DemoPrimitives: probe (\\S+) origin (\\S+ \\S+ \\S+) direction (\\S+ \\S+ \\S+) hit (True|False)"
                           "(?: point (\\S+ \\S+ \\S+) normal (\\S+ \\S+ \\S+) distance (\\S+) collider ([^\\n]*))?");
    for (std::sregex_iterator it(text.begin(), text.end(), probe), end; it != end; ++it)
    {
        const std::string name = (*it)[1];
        const PrimitiveModel& model = models.at(name);
        const std::vector<double> ov = Numbers((*it)[2]), dv = Numbers((*it)[3]);
        const Vec3 o = {ov[0], ov[1], ov[2]}, d = {dv[0], dv[1], dv[2]};
        SCOPED_TRACE(testing::Message() << name << " ray from " << ov[0] << " " << ov[1] << " " << ov[2] << " along " << dv[0] << " " << dv[1] << " "
                                        << dv[2]);
        double t, tOut, tIn;
        Vec3 normal, unused;
        const bool expected = model.Hit(o, d, 0.0, t, normal);
        if (model.Hit(o, d, kGraze, tOut, unused) != model.Hit(o, d, -kGraze, tIn, unused))
        {
            ++grazing[name];
            continue;
        }
        const bool hit = (*it)[4] == "True";
        EXPECT_EQ(hit, expected);
        if (!hit || !expected)
        {
            misses[name] += !hit;
            continue;
        }
        ++hits[name];
        const std::vector<double> p = Numbers((*it)[5]), n = Numbers((*it)[6]);
        EXPECT_NEAR(Length(Sub(Vec3{p[0], p[1], p[2]}, Plus(o, Scaled(d, t)))), 0.0, 1e-3);
        EXPECT_NEAR(Length(Sub(Vec3{n[0], n[1], n[2]}, normal)), 0.0, 1e-3);
        EXPECT_NEAR(std::stod((*it)[7]), t, 1e-3);
        EXPECT_EQ((*it)[8], name);
    }
    for (const auto& [name, model] : models)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(hits[name] + misses[name] + grazing[name], 150) << "rays cast at it";
        EXPECT_GT(hits[name], 40) << "rays that hit it";
        EXPECT_GT(misses[name], 10) << "rays that pass it";
        EXPECT_LT(grazing[name], 8) << "rays left out at its silhouette";
    }
}
}  // namespace

TEST(AssetGames, PrimitivesArePickedCollideAndReadAsWritten)
{
    Scratch scratch("qorva_primitives_game");
    std::string text;
    const std::string failed = RunGame(scratch, "--primitives-game", true, text);
    ASSERT_EQ(failed, "");
    EXPECT_EQ(text.find("non-accessible"), std::string::npos) << text;
    EXPECT_EQ(text.find("Not allowed to access"), std::string::npos) << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;

    // The meshes: the cube, the plane and the sphere are the tool's scene meshes 0, 1 and 2.
    const fs::path description = scratch.root / "scene.bin";
    const std::string describe = std::string(QORVA_DEMOGAME_TOOL) + " --scene-description '" + description.string() + "' > '" +
                                 (scratch.root / "describe.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(describe.c_str())) << ReadText(scratch.root / "describe.out");
    demoscene::SceneData scene;
    ASSERT_TRUE(demoscene::ReadSceneDescription(description.string(), scene));
    ASSERT_GE(scene.meshes.size(), 3u);
    const std::map<std::string, LoggedMesh> meshes = LoggedMeshes(text);
    ASSERT_EQ(meshes.size(), 6u) << text;
    const std::pair<const char*, int> written[] = {{"Cube", 0}, {"Plane", 1}, {"Sphere", 2}};
    for (const auto& [name, index] : written)
    {
        SCOPED_TRACE(name);
        const LoggedMesh& mesh = meshes.at(name);
        EXPECT_TRUE(mesh.readable);
        EXPECT_EQ(mesh.positions, scene.meshes[index].positions);
        EXPECT_EQ(mesh.indices, std::vector<int>(scene.meshes[index].indices.begin(), scene.meshes[index].indices.end()));
    }
    // Three lathed strips (bottom cap, side, top cap) of two rings of 25, 24 quads a strip.
    ExpectOnSurface("Cylinder", meshes.at("Cylinder"), 150, 432, [](const Vec3& p) {
        const double radius = std::hypot(p[0], p[2]);
        return std::fabs(p[1]) == 1.0 ? std::min(radius, std::fabs(radius - 0.5)) : std::fabs(radius - 0.5) + 1.0;
    });
    // One strip of 14 rings of 25 round a segment from y -0.5 to 0.5, at 0.5 from it.
    ExpectOnSurface("Capsule", meshes.at("Capsule"), 350, 13 * 24 * 6, [](const Vec3& p) {
        const double y = std::clamp(p[1], -0.5, 0.5);
        return std::fabs(Length(Vec3{p[0], p[1] - y, p[2]}) - 0.5);
    });
    ExpectOnSurface("Quad", meshes.at("Quad"), 4, 6,
                    [](const Vec3& p) { return std::fabs(std::fabs(p[0]) - 0.5) + std::fabs(std::fabs(p[1]) - 0.5) + std::fabs(p[2]); });

    ExpectCollidersFitTheirMeshes(text, meshes);

    // The tilted plane: its matrix as asked for (translation, axis scales), its normal the image of
    // its local up, tilted.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("DemoPrimitives: plane matrix ([^\\n]*)")));
    const std::vector<double> m = Numbers(match[1]);
    ASSERT_EQ(m.size(), 12u);
    const Vec3 ex = {m[0], m[4], m[8]}, ey = {m[1], m[5], m[9]}, ez = {m[2], m[6], m[10]}, origin = {m[3], m[7], m[11]};
    EXPECT_NEAR(Length(ex), 1.5, 1e-5);
    EXPECT_NEAR(Length(ey), 1.0, 1e-5);
    EXPECT_NEAR(Length(ez), 0.8, 1e-5);
    EXPECT_NEAR(Length(Sub(origin, Vec3{1, 0.5, -2})), 0.0, 1e-6);
    const Vec3 cross = Cross(ez, ex);
    const Vec3 normal = Scaled(cross, 1.0 / Length(cross));
    EXPECT_LT(normal[1], 0.95) << "the plane is tilted";

    int hits = 0, misses = 0;
    const std::regex ray("DemoPrimitives: ray (\\S+) (\\S+) origin (\\S+ \\S+ \\S+) direction (\\S+ \\S+ \\S+) hit (True|False)"
                         "(?: point (\\S+ \\S+ \\S+) normal (\\S+ \\S+ \\S+) distance (\\S+) collider ([^\\n]*))?");
    for (std::sregex_iterator it(text.begin(), text.end(), ray), end; it != end; ++it)
    {
        const double u = std::stod((*it)[1]), v = std::stod((*it)[2]);
        SCOPED_TRACE(testing::Message() << "ray at " << u << " " << v);
        const std::vector<double> o = Numbers((*it)[3]), d = Numbers((*it)[4]);
        const Vec3 from = {o[0], o[1], o[2]}, direction = {d[0], d[1], d[2]};
        // Where the ray crosses the plane, and where that is on the plane's own square.
        const double t = Dot(Sub(origin, from), normal) / Dot(direction, normal);
        const Vec3 crossing = Plus(from, Scaled(direction, t));
        const Vec3 local = Sub(crossing, origin);
        const double lu = Dot(local, ex) / Dot(ex, ex), lv = Dot(local, ez) / Dot(ez, ez);
        EXPECT_NEAR(lu, u, 1e-4);
        EXPECT_NEAR(lv, v, 1e-4);
        const bool inside = std::fabs(u) <= 5.0 && std::fabs(v) <= 5.0;
        ASSERT_EQ((*it)[5] == "True", inside);
        if (!inside)
        {
            ++misses;
            continue;
        }
        ++hits;
        const std::vector<double> p = Numbers((*it)[6]), n = Numbers((*it)[7]);
        EXPECT_NEAR(Length(Sub(Vec3{p[0], p[1], p[2]}, crossing)), 0.0, 1e-4);
        EXPECT_NEAR(Length(Sub(Vec3{n[0], n[1], n[2]}, normal)), 0.0, 1e-4);
        EXPECT_NEAR(std::stod((*it)[8]), t, 1e-4);
        EXPECT_EQ((*it)[9], "Tilted Plane");
    }
    EXPECT_EQ(hits, 21 * 21) << "a 21 x 21 grid over the whole surface";
    EXPECT_EQ(misses, 4 * 21) << "21 points beyond each edge";

    // The ball (radius 0.5) falls from 2 m and rests on the level plane at y 0 where it was dropped.
    std::map<int, std::vector<double>> ball;
    const std::regex sample("DemoPrimitives: ball step (\\d+) position ([^\\n]*) velocity ([^\\n]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), sample), end; it != end; ++it)
    {
        std::vector<double> values = Numbers((*it)[2]);
        for (double v : Numbers((*it)[3]))
            values.push_back(v);
        ball[std::stoi((*it)[1])] = values;
    }
    ASSERT_EQ(ball.size(), 20u) << text;
    EXPECT_LT(ball.at(10)[1], 2.0) << "falling";
    for (int step = 100; step <= 200; step += 10)
    {
        const std::vector<double>& s = ball.at(step);
        SCOPED_TRACE(testing::Message() << "step " << step);
        EXPECT_NEAR(s[0], 50.7, 1e-3);
        EXPECT_NEAR(s[2], -1.3, 1e-3);
        EXPECT_GT(s[1], 0.5 - 1e-3) << "sunk into the plane";
        EXPECT_LT(s[1], 0.5 + 0.02) << "not on the plane";
        EXPECT_LT(Length(Vec3{s[3], s[4], s[5]}), 1e-2) << "not at rest";
    }
}

TEST(AssetGames, ScreenshotIntoDefaultTextureIsThePicture)
{
    Scratch scratch("qorva_screenshot_game");
    std::string text;
    const std::string failed = RunGame(scratch, "--screenshot-game", false, text);
    ASSERT_EQ(failed, "");
    EXPECT_EQ(text.find("Unsupported texture format"), std::string::npos) << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
    // The default texture is the read-back's 32-bit format, with its mips; one made with a format
    // keeps it.
    EXPECT_NE(text.find("DemoScreenshot: default ARGB32 64x32 mips 7, exact ARGB32 same True, explicit RGBA32"), std::string::npos) << text;
    // A texture loaded with the scene keeps the format it was stored with (the checker's RGBA32, 4).
    EXPECT_NE(text.find("Textures: first upload 'DemoChecker' 16x16 format 4, 5 mips"), std::string::npos) << text;

    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("DemoScreenshot: pixels ([^\\n]*)")));
    std::istringstream rows(match[1].str());
    std::vector<std::string> pixels;
    for (std::string row; rows >> row;)
        for (size_t at = 0; at <= row.size(); at += 9)
            pixels.push_back(row.substr(at, 8));
    ASSERT_EQ(pixels.size(), 64u * 32u);
    // Rows from the bottom: the second camera's quarter is the top right one.
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const std::string expected = x >= 32 && y >= 16 ? "cc00ffff" : "336699ff";
            if (pixels[y * 64 + x] != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << " " << y << " is " << pixels[y * 64 + x] << ", not " << expected;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(AssetGames, ModLoadedTwiceMakesOneScriptAssetForEachCopysType)
{
    Scratch scratch("qorva_mod_reload_game");
    std::string text;
    const std::string failed = RunGame(scratch, "--mod-reload-game", true, text, true);
    ASSERT_EQ(failed, "");
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
    EXPECT_NE(text.find("DemoModReload: copies DemoMod DemoMod distinct True types distinct True"), std::string::npos) << text;
    // Each round adds its 200 components, each of the class asked for and woken in its own copy;
    // the first round of a copy's type makes its one script asset, a later one none.
    const char* const rounds[] = {
        "DemoModReload: second copy added 200 of the type 200 found 200 awakened 200 other copy awakened 0 script assets +1 objects +201",
        "DemoModReload: first copy added 200 of the type 200 found 200 awakened 200 other copy awakened 0 script assets +1 objects +201",
        "DemoModReload: second copy again added 200 of the type 200 found 200 awakened 200 other copy awakened 0 script assets +0 objects +200"};
    for (const char* round : rounds)
        EXPECT_NE(text.find(round), std::string::npos) << round << "\n" << text;
    // A closed generic type of either copy is refused with the generic-class warning, once each,
    // and leaves the holder with its Transform only.
    EXPECT_NE(text.find("DemoModReload: generic of the second copy added False components 1"), std::string::npos) << text;
    EXPECT_NE(text.find("DemoModReload: generic of the first copy added False components 1"), std::string::npos) << text;
    const std::string warning = "The class named 'DemoMods.DemoModGeneric`1' is generic. Generic MonoBehaviours are not supported!";
    size_t warnings = 0;
    for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u) << text;
    EXPECT_EQ(text.find("Can't add script behaviour"), std::string::npos) << text;
}
