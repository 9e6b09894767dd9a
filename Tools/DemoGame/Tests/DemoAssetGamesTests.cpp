// The asset games run as a user runs them: the demo written again by the tool, run by the real
// player, their scripts' logs checked against own computations.
// - The built-in primitives (batch mode): a Plane primitive is picked by rays over its whole surface
//   (hit point, normal and distance against the ray's crossing with the plane of the logged matrix)
//   and missed beyond its edges, a ball dropped on a level Plane rests on it, and every primitive's
//   mesh reads back as the tool wrote it (the cube, plane and sphere against the tool's own scene
//   description, which holds the same data; the cylinder, capsule and quad on their surfaces), with
//   no line of a mesh that cannot be read.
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
