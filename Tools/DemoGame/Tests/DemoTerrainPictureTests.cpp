// The terrain test game end to end: the demo tool writes it ("--terrain"), the real player runs it
// headless and shoots a frame; the picture equals, within 2 per channel on all but 0.5% of the
// pixels, the picture a plain GL program draws of the same 129 x 129 grid (the same triangles,
// GLSL, textures and camera, from DemoTerrainSettings.h alone) with the near mesh trees at their
// instance matrices: the game's pixel error is far below every patch's, so the player draws every
// patch at the finest level, as the plain grid is.
#include "../DemoTerrainSettings.h"
#include "DemoPictures.h"
#include "Foundation/Tests/TestRegex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using demopictures::Picture;

namespace
{
const int kWidth = int(demoterrain::kPictureWidth);
const int kHeight = int(demoterrain::kPictureHeight);

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int RunCommand(const std::string& command) { return std::system(command.c_str()); }

struct Child
{
    pid_t pid = -1;
    ~Child() { Stop(); }
    void Stop()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
};

// The player headless until its shot of frame `frames` is a whole PNG; answers the log.
std::string Shoot(const fs::path& player, const fs::path& root, int frames, const fs::path& shot, Picture& picture)
{
    const fs::path log = shot.string() + ".log";
    Child child;
    child.pid = fork();
    if (child.pid == 0)
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", (root / "home").c_str(), 1);
        const int out = open((shot.string() + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        const std::string n = std::to_string(frames), w = std::to_string(kWidth), h = std::to_string(kHeight);
        std::vector<const char*> argv = {player.c_str(), "-screen-width", w.c_str(), "-screen-height", h.c_str(), "-frames", n.c_str(),
                                         "-screenshot", shot.c_str(), "-logFile", log.c_str(), nullptr};
        execv(player.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && !(fs::exists(shot) && demopictures::ReadPng(shot.string(), picture)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    child.Stop();
    return ReadText(log);
}

// Pixels within 2 per channel of the colour.
size_t CountNear(const Picture& picture, const uint8_t colour[3])
{
    size_t count = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        count += (std::abs(int(picture.rgb[i]) - colour[0]) <= 2 && std::abs(int(picture.rgb[i + 1]) - colour[1]) <= 2 &&
                  std::abs(int(picture.rgb[i + 2]) - colour[2]) <= 2)
                     ? 1
                     : 0;
    return count;
}

// Writes the game with the tool option, shoots it, and compares it with the plain program's picture
// drawn with the given options (and checks that what the game adds, the trees unless other bare
// options are given, shows against a drawing without it). With a mark colour, the shot also holds
// (within 10%) as many pixels of that colour as the plain picture, and at least 100: a small
// part of the picture that the overall tolerance could otherwise hide.
void ExpectGameEqualsReference(const char* option, const std::string& referenceOptions, const std::string* bareOptions = nullptr,
                               const uint8_t* markColour = nullptr, std::string* playerLog = nullptr, int frames = 5,
                               bool scriptMadeTerrain = false)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_terrain_picture_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    const fs::path game = root / "game";
    fs::copy(fs::path(QORVA_DEMO_FOLDER), game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path toolLog = root / "tool.log";
    ASSERT_EQ(0, RunCommand(std::string(QORVA_DEMOGAME_TOOL) + " '" + (game / "Demo_Data").string() + "' " + option + " > '" +
                            toolLog.string() + "' 2>&1"))
        << ReadText(toolLog);

    Picture shot;
    const std::string log = Shoot(game / "Demo", root, frames, root / "terrain.png", shot);
    if (playerLog != nullptr)
        *playerLog = log;
    ASSERT_EQ(shot.width, kWidth) << log;
    // A terrain the game's script makes (of the default material type, its shaders not in the game,
    // with a tree prototype of no renderer) says so once each; the game's own terrain never.
    const auto occurrences = [&log](const char* text) {
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    };
    const size_t scriptMessages = scriptMadeTerrain ? 1 : 0;
    EXPECT_EQ(occurrences("Unable to find shaders used for the terrain engine"), scriptMessages) << log;
    EXPECT_EQ(log.find("Unable to create base map"), std::string::npos) << log;
    EXPECT_EQ(log.find("exceeding the limit (65k)"), std::string::npos) << log;

    const fs::path reference = root / "reference.png", bare = root / "reference-no-trees.png";
    const std::string renderer = "env -u DISPLAY '" + std::string(QORVA_TERRAIN_REFERENCE_RENDERER) + "' '";
    ASSERT_EQ(0, RunCommand(renderer + reference.string() + "' " + referenceOptions));
    ASSERT_EQ(0, RunCommand(renderer + bare.string() + "' " + (bareOptions != nullptr ? *bareOptions : "--no-trees " + referenceOptions)));
    Picture expected, withoutTrees;
    ASSERT_TRUE(demopictures::ReadPng(reference.string(), expected));
    ASSERT_TRUE(demopictures::ReadPng(bare.string(), withoutTrees));
    // The near trees cover a visible part of the picture (they are not lost in the tolerance).
    const demopictures::Difference trees = demopictures::Compare(expected, withoutTrees, 2);
    EXPECT_GT(trees.ShareBeyond(), 0.01) << trees.Describe();
    EXPECT_EQ(occurrences("couldn't be instanced"), scriptMessages) << log;
    if (scriptMadeTerrain)
    {
        EXPECT_NE(log.find("The tree MadeTree couldn't be instanced"), std::string::npos) << log;
    }

    // The terrain covers most of the picture (it is not an empty frame that matches by chance).
    size_t lit = 0;
    for (size_t i = 0; i + 2 < expected.rgb.size(); i += 3)
        lit += (expected.rgb[i] > 8 || expected.rgb[i + 1] > 8) ? 1 : 0;
    EXPECT_GT(lit, expected.rgb.size() / 3 / 2);

    const demopictures::Difference difference = demopictures::Compare(shot, expected, 2);
    EXPECT_LE(difference.ShareBeyond(), 0.005) << difference.Describe();
    if (markColour != nullptr)
    {
        const size_t inReference = CountNear(expected, markColour), inShot = CountNear(shot, markColour);
        EXPECT_GE(inReference, 100u);
        EXPECT_NEAR(double(inShot), double(inReference), 0.1 * double(inReference));
    }
    if (!testing::Test::HasFailure())
        fs::remove_all(root);
}

// The grass game's blades as the independent detail mesh model places them
// (Runtime/Terrain/Tests/Data/detail_mesh_model.py), from the settings alone: the stored height
// samples, the textured quad (the atlas holds the one grass texture whole, so its UVs stay 0..1),
// the counts of every cell; every patch as waving grass at density 1.
bool WriteGrassVertices(const fs::path& folder, fs::path& vertices)
{
    using namespace demoterrain;
    const fs::path in = folder / "grass-model.in";
    vertices = folder / "grass-model.out";
    {
        std::ofstream out(in);
        out.precision(9);
        out << kDetailPatches << " " << kDetailSamples << " " << kSize[0] << " " << kSize[1] << " " << kSize[2] << " " << kResolution << "\n";
        for (int x = 0; x < kResolution; ++x)
            for (int z = 0; z < kResolution; ++z)
                out << HeightSample(x, z) << " ";
        out << "\n1\n2 " << kGrassWidth[0] << " " << kGrassWidth[1] << " " << kGrassHeight[0] << " " << kGrassHeight[1] << " " << kGrassNoiseSpread;
        for (const float* c : {kGrassHealthy, kGrassDry})
            out << " " << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
        out << "\n4\n-0.5 0 0 0 0 160 160 160 0\n-0.5 1 0 0 1 255 255 255 255\n0.5 1 0 1 1 255 255 255 255\n0.5 0 0 1 0 160 160 160 0\n";
        out << "0\n6 0 1 2 2 3 0\n";
        for (int py = 0; py < kDetailPatches; ++py)
            for (int px = 0; px < kDetailPatches; ++px)
            {
                out << "1 0";
                for (int y = 0; y < kDetailSamples; ++y)
                    for (int x = 0; x < kDetailSamples; ++x)
                        out << " " << GrassCount(px * kDetailSamples + x, py * kDetailSamples + y);
                out << "\n";
            }
        out << kDetailPatches * kDetailPatches << "\n";
        for (int py = 0; py < kDetailPatches; ++py)
            for (int px = 0; px < kDetailPatches; ++px)
                out << px << " " << py << " 2 1\n";
    }
    return RunCommand(std::string(QORVA_PYTHON3) + " '" + QORVA_DETAIL_MESH_MODEL + "' '" + in.string() + "' '" + vertices.string() + "'") == 0;
}

// The surface height over a point of the edited terrain (world units from the terrain's corner),
// as the independent terrain model works it out in exact arithmetic from the edited samples
// (Runtime/Terrain/TerrainPhysics/Tests/Data/terrain_collider_rays.py, "heights"); NaN when the
// model fails.
double ModelHillHeight(double x, double z)
{
    using namespace demoterrain;
    const fs::path folder = fs::path(testing::TempDir()) / ("qorva_hill_model_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path in = folder / "hill.in", result = folder / "hill.out";
    {
        std::ofstream out(in);
        out.precision(17);
        out << kResolution << " " << kSize[0] << " " << kSize[1] << " " << kSize[2] << "\n";
        for (int z = 0; z < kResolution; ++z)
            for (int xi = 0; xi < kResolution; ++xi)
                out << EditedHeightSample(xi, z) << " ";
        out << "\n1\n" << x << " " << z << "\n";
    }
    double height = NAN;
    if (RunCommand(std::string(QORVA_PYTHON3) + " '" + QORVA_TERRAIN_RAY_MODEL + "' heights '" + in.string() + "' '" + result.string() + "'") == 0)
        std::ifstream(result) >> height;
    fs::remove_all(folder);
    return height;
}

// Two log lines agree when their words agree, numbers within 1e-5 (relative to 1).
bool SameWords(const std::string& a, const std::string& b)
{
    std::istringstream sa(a), sb(b);
    std::string wa, wb;
    while (true)
    {
        const bool ga = static_cast<bool>(sa >> wa), gb = static_cast<bool>(sb >> wb);
        if (ga != gb)
            return false;
        if (!ga)
            return true;
        char* endA = nullptr;
        char* endB = nullptr;
        const double na = std::strtod(wa.c_str(), &endA), nb = std::strtod(wb.c_str(), &endB);
        const bool numbers = *endA == 0 && *endB == 0 && !wa.empty() && !wb.empty();
        if (numbers ? std::fabs(na - nb) > 1e-5 * std::max(1.0, std::fabs(nb)) : wa != wb)
            return false;
    }
}

// The text after the prefix of every log line that holds it, in order.
std::vector<std::string> ScriptLines(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
        lines.push_back(log.substr(at + prefix.size(), log.find('\n', at) - at - prefix.size()));
    return lines;
}

// A number as the expected lines write it (nine digits; SameWords compares within 1e-5).
std::string Number(double v)
{
    std::ostringstream out;
    out.precision(9);
    out << v;
    return out.str();
}

// The grass game's terrain script (DemoTerrainDetails.cs) in the same run: every answer as the game
// was written (DemoTerrainSettings.h): the heights at grid points are the samples times the height
// scale, the interpolated and sampled heights at grid points the same, the detail layer's fields as
// set; the prototypes written back unchanged read back the same; an array with a null element is
// refused whole, and a removal only logs.
void ExpectTerrainDetailsLines(const std::string& log)
{
    using namespace demoterrain;
    const std::vector<std::string> lines = ScriptLines(log, "DemoTerrainDetails: ");
    const auto n = Number;
    const auto height = [&](int x, int z) { return n(double(HeightSample(x, z)) * kSize[1] / 32766.0); };
    const auto colour = [&](const float* c) { return n(c[0]) + " " + n(c[1]) + " " + n(c[2]) + " " + n(c[3]); };
    const std::string grass = "1 [none DemoGrass " + colour(kGrassHealthy) + " " + colour(kGrassDry) + " " + n(kGrassWidth[0]) + " " +
                              n(kGrassWidth[1]) + " " + n(kGrassHeight[0]) + " " + n(kGrassHeight[1]) + " " + n(kGrassNoiseSpread) + " 1 2 quad]";
    const double cell = kSize[0] / double(kResolution - 1);
    const std::vector<std::string> expected = {
        "terrain active self position 0 0 0 lightmap -1 detail distance " + n(kDetailDistance) + " density 1",
        "heightmap " + std::to_string(kResolution) + " " + std::to_string(kResolution) + " size " + n(kSize[0]) + " " + n(kSize[1]) + " " +
            n(kSize[2]) + " scale " + n(cell) + " " + n(kSize[1]) + " " + n(cell) + " thickness 1 trees " + std::to_string(kTreeCount) + " layers 2",
        "heights " + height(32, 64) + " " + height(100, 20) + " " + height(0, 128) + " interpolated " + height(32, 64) + " sampled " + height(32, 64) +
            " " + height(100, 20),
        "details " + std::to_string(kDetailResolution) + " " + std::to_string(kDetailResolution) + " " + std::to_string(kDetailResolution) + " " +
            std::to_string(kDetailSamples),
        "prototypes " + grass,
        "written back " + grass + " same objects no",
        "refused NullReferenceException:Element_1_is_null count 1 after remove 1"};
    ASSERT_EQ(lines.size(), expected.size()) << log;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(SameWords(lines[i], expected[i])) << "player:   " << lines[i] << "\nexpected: " << expected[i];
    EXPECT_NE(log.find("only implemented in editor"), std::string::npos);
    // The sample points are built to differ (not a flat terrain that matches by chance).
    EXPECT_NE(HeightSample(32, 64), HeightSample(100, 20));
}

// The physics game's hill script (DemoTerrainHill.cs) in the same run, against the settings alone:
// the block it wrote reads back sample for sample, a row across the hill's edge holds the
// formula's samples and then the hill's, the height sampled on the slope is the triangle rule's
// over the edited samples (worked out here in double precision and by the independent Python
// terrain model in exact arithmetic), a block of the weight map reads
// as its texels and is kept when written back, the detail reads of a terrain without a detail grid
// answer zeros, and the refusals raise the argument exception without writing anything.
void ExpectTerrainHillLines(const std::string& log)
{
    using namespace demoterrain;
    const std::vector<std::string> lines = ScriptLines(log, "DemoTerrainHill: ");
    const auto n = Number;
    const auto fraction = [](int x, int z) { return double(EditedHeightSample(x, z)) / 32766.0; };
    const auto world = [&](int x, int z) { return fraction(x, z) * kSize[1]; };
    // The slope probe: the cell holding it and the triangle of that cell it lies in.
    const double fx = kHillProbe[0] / kSize[0] * (kResolution - 1), fz = kHillProbe[1] / kSize[2] * (kResolution - 1);
    const int x0 = int(fx), z0 = int(fz);
    const double a = fx - x0, b = fz - z0;
    const double h00 = world(x0, z0), h10 = world(x0 + 1, z0), h01 = world(x0, z0 + 1), h11 = world(x0 + 1, z0 + 1);
    const double rule = a > b ? h00 + (h10 - h00) * a + (h11 - h10) * b : h00 + (h01 - h00) * b + (h11 - h01) * a;
    // The independent model's height over the probe (the float the script passes) agrees.
    const double probe = ModelHillHeight(double(kHillProbe[0]), double(kHillProbe[1]));
    EXPECT_NEAR(probe, rule, 1e-6);
    const int cx = kHillX + kHillSide / 2, cz = kHillZ + kHillSide / 2;
    const auto weight = [&](int x, int y, int layer) {
        uint8_t texel[4];
        WeightTexel(x, y, texel);
        return n(texel[layer] / 255.0);
    };
    const std::string outOfBounds = "ArgumentException:Trying_to_access_out-of-bounds_terrain_height_information.";
    const std::vector<std::string> expected = {
        "collider same data",
        "block " + std::to_string(kHillSide) + " x " + std::to_string(kHillSide) + " rank 2 same " + std::to_string(kHillSide * kHillSide) +
            " peak " + n(fraction(cx, cz)) + " before " + n(double(HeightSample(cx, cz)) / 32766.0),
        "row 1 x 5 " + n(fraction(kHillX - 2, cz)) + " " + n(fraction(kHillX - 1, cz)) + " " + n(fraction(kHillX, cz)) + " " +
            n(fraction(kHillX + 1, cz)) + " " + n(fraction(kHillX + 2, cz)),
        "sampled " + n(probe) + " peak " + n(world(cx, cz)),
        "alphamaps 2 x 4 x 2 rank 3 first " + weight(3, 5, 0) + " " + weight(3, 5, 1) + " last " + weight(6, 6, 0) + " " + weight(6, 6, 1) +
            " kept 16 details 2 x 3 0 layers 0",
        "refused read " + outOfBounds + " negative " + outOfBounds +
            " short ArgumentException:The_array_holds_12_elements;_the_block_needs_16 peak " + n(fraction(cx, cz)) + " corner " + n(fraction(0, 0))};
    ASSERT_EQ(lines.size(), expected.size() + 2) << log;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(SameWords(lines[i], expected[i])) << "player:   " << lines[i] << "\nexpected: " << expected[i];
    // The ball the terrain collider caught, twice five steps apart: at rest on the flat top, its
    // centre one radius above the height the terrain gives there.
    const double top = world(cx, cz);
    for (int k = 0; k < 2; ++k)
    {
        std::istringstream words(lines[expected.size() + size_t(k)]);
        std::string ball, groundWord;
        int steps = 0;
        double x = 0, y = 0, z = 0, ground = 0;
        words >> ball >> steps >> x >> y >> z >> groundWord >> ground;
        EXPECT_EQ(ball, "ball");
        EXPECT_EQ(steps, kBallSteps + 5 * k);
        EXPECT_NEAR(x, kBallStart[0], 0.01);
        EXPECT_NEAR(z, kBallStart[2], 0.01);
        EXPECT_NEAR(y, top + kBallRadius, 0.01) << lines[expected.size() + size_t(k)];
        EXPECT_NEAR(ground, top, 1e-4);
    }
    EXPECT_NE(log.find("Terrain has zero detail resolution"), std::string::npos);
    // The probe lies on the raised slope, off the formula's surface.
    EXPECT_GT(std::fabs(probe - double(HeightSample(x0, z0)) * kSize[1] / 32766.0), 0.5);
}

// The hill script's calls on a terrain asset of its own (DemoTerrainTables lines): resolution
// rounding, size and scale, waving grass, the detail grid, tree prototypes and instances (a new
// colour and scale kept; a move, a new prototype, a bad index, a null array and a null element
// refused, nothing changed), splat layers, the alphamap resolution clamped to its minimum; a
// terrain game object made for the asset (with its collider) and its fields through the
// terrain's calls (the density clamped to 1, the specular colour clamped and stored in bytes).
void ExpectTerrainTablesLines(const std::string& log)
{
    const std::vector<std::string> lines = ScriptLines(log, "DemoTerrainTables: ");
    const std::vector<std::string> expected = {
        "new 33 33 33 size 32 1 32",
        "heightmap 65 65 size 20 5 40 scale 0.3125 5 0.625 thickness 2 normal 0 1 0",
        "grass 0.75 0.125 0.25 0.5 0.25 1",
        "details 64 16 64",
        "trees 1 MadeTree 0.5 same no instances 2 2 first 3 255 second 0.75 2",
        "tree refusals ArgumentException:Cannot_change_the_tree_position. ArgumentException:Cannot_change_the_tree_prototype. "
        "IndexOutOfRangeException:index NullReferenceException:(null) NullReferenceException:Element_1_is_null kept 2 1",
        "splats 2 2 tile 4 8 offset 1 2 metallic 0.5 smoothness 0.25 second 15 alphamap 16 base 64",
        "cleared 0 0",
        "made terrain data collider data active 2 scene first lightmap -1 -1 draws False False",
        "terrain fields 123 45 6 7 2 3 99 False 3 False 1 0.25 specular 1 " + Number(128.0 / 255.0) + " 0 1 lightmap 3 2 4 0.5 0.25 material 2",
        "probes 0 0"};
    ASSERT_EQ(lines.size(), expected.size()) << log;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(SameWords(lines[i], expected[i])) << "player:   " << lines[i] << "\nexpected: " << expected[i];
}

// The hill script's brushes past the edges of a terrain of its own (the DemoTerrainEdges line):
// every sample of the field as the script's copy says (blocks clipped to the field), as many
// edited samples as the blocks cover inside (counted here from the same blocks), a ray down onto
// each hitting at SampleHeight, and the weight block over the edge keeping its inner 3 x 3 texels
// (two layers) while the other texels stay as they were.
void ExpectTerrainEdgesLine(const std::string& log)
{
    const int side = 33;
    const int blocks[][4] = {{30, 10, 5, 4}, {12, 31, 3, 5}, {-3, 5, 5, 3}, {20, -2, 4, 4}, {-4, -6, 6, 9}, {29, 28, 9, 9}, {-10, 3, 53, 2}};
    std::vector<bool> covered(size_t(side) * side, false);
    for (const auto& b : blocks)
        for (int j = 0; j < b[3]; ++j)
            for (int i = 0; i < b[2]; ++i)
            {
                const int x = b[0] + i, z = b[1] + j;
                if (x >= 0 && z >= 0 && x < side && z < side)
                    covered[size_t(z) * side + size_t(x)] = true;
            }
    const long edited = std::count(covered.begin(), covered.end(), true);
    const int innerTexels = (16 - 13) * 3, layers = 2;
    const std::vector<std::string> lines = ScriptLines(log, "DemoTerrainEdges: ");
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_EQ(lines[0], "heights " + std::to_string(side * side) + " of " + std::to_string(side * side) + " edited " + std::to_string(edited) +
                            " rays " + std::to_string(edited) + " weights kept " + std::to_string(innerTexels * layers) + " unchanged " +
                            std::to_string((16 * 16 - innerTexels) * layers));
    EXPECT_EQ(log.find("Texture rectangle is out of bounds"), std::string::npos) << log;
}

// The physics game: its script raises the hill before the first frame, and the shot equals the
// plain drawing of the edited samples (and differs from the unedited one); the ball dropped on the
// terrain collider rests on the raised heights.
TEST(DemoTerrainPicture, TheHillScriptsEditEqualsAPlainGLDrawingOfTheEditedHeights)
{
    const std::string unedited;
    std::string log;
    // The ball's lines come from fixed steps 45 and 50 (a step a frame at the capture frame rate).
    ExpectGameEqualsReference("--terrain-physics", "--hill", &unedited, nullptr, &log, demoterrain::kBallSteps + 10, true);
    ExpectTerrainHillLines(log);
    ExpectTerrainTablesLines(log);
    ExpectTerrainEdgesLine(log);
}

// The grass game: the terrain, its trees and the grass the detail renderer scatters over it (its
// patch meshes built in the player, its atlas packed while the asset loads), against the plain
// program drawing the model's blades; the grass covers a visible part of the picture.
TEST(DemoTerrainPicture, TheGrassGameEqualsAPlainGLDrawingOfTheModelsBlades)
{
    const fs::path folder = fs::path(testing::TempDir()) / ("qorva_terrain_grass_" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::path vertices;
    ASSERT_TRUE(WriteGrassVertices(folder, vertices));
    const std::string withoutGrass;
    std::string log;
    ExpectGameEqualsReference("--terrain-grass", "--grass '" + vertices.string() + "'", &withoutGrass, nullptr, &log);
    ExpectTerrainDetailsLines(log);
    if (!testing::Test::HasFailure())
        fs::remove_all(folder);
}

// Writes the game with the tool option in a scratch folder of the given name and shoots it after the
// frames; answers the player's log (empty when the tool failed, with a test failure).
std::string RunTerrainGame(const char* option, const std::string& name, int frames, fs::path& root)
{
    root = fs::path(testing::TempDir()) / ("qorva_terrain_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    const fs::path game = root / "game";
    fs::copy(fs::path(QORVA_DEMO_FOLDER), game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path toolLog = root / "tool.log";
    const int tool = RunCommand(std::string(QORVA_DEMOGAME_TOOL) + " '" + (game / "Demo_Data").string() + "' " + option + " > '" +
                                toolLog.string() + "' 2>&1");
    EXPECT_EQ(0, tool) << ReadText(toolLog);
    if (tool != 0)
        return std::string();
    Picture shot;
    return Shoot(game / "Demo", root, frames, root / (name + ".png"), shot);
}

// The wind game: the probe script reads both zones' six fields through the bindings as the game
// wrote them, sets their main strength to 2 and reads the change back.
TEST(DemoTerrainWind, TheProbeLogsBothZonesAndItsChange)
{
    fs::path root;
    const std::string log = RunTerrainGame("--terrain-wind", "wind", 5, root);
    const char* const expected[] = {
        "DemoWindProbe: WindA mode 0 radius 20 main 1.25 turbulence 0.5 pulse magnitude 0.25 pulse frequency 0.125",
        "DemoWindProbe: WindB mode 1 radius 12.5 main 0.75 turbulence 1.5 pulse magnitude 0.5 pulse frequency 0.03125",
        "DemoWindProbe: WindA mode 0 radius 20 main 2 turbulence 0.5 pulse magnitude 0.25 pulse frequency 0.125",
        "DemoWindProbe: WindB mode 1 radius 12.5 main 2 turbulence 1.5 pulse magnitude 0.5 pulse frequency 0.03125",
    };
    size_t at = 0;
    for (const char* line : expected)
    {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found + 1;
    }
    if (!testing::Test::HasFailure())
        fs::remove_all(root);
}

// The SpeedTree game: the trees are a LOD-group prefab whose renderers the terrain draws per
// instance at the level the LOD system picks (green near, blue farther, the billboard asset in red
// farthest), each leaned by the SpeedTree wind its Tree components name, which follows the
// directional zone (the billboards by its billboard form); a tree standing in the scene fills its
// own wind values when it is about to be drawn. The shot equals the plain drawing of the same
// levels and lean, and holds the billboards' red; without the wind the plain drawing differs (the
// lean shows).
TEST(DemoTerrainPicture, TheSpeedTreeGameDrawsItsLODTreesLeanedByTheWind)
{
    // Every tree's screen share is clear of the level heights, and every level is drawn.
    int levels[demoterrain::kSpeedTreeLevelCount] = {0, 0, 0};
    for (const demoterrain::TreePlacement& tree : demoterrain::kTrees)
    {
        float relative = 0;
        const int level = demoterrain::SpeedTreeLevel(tree, relative);
        ASSERT_GE(level, 0);
        ++levels[level];
        for (float height : demoterrain::kSpeedTreeLODHeights)
            EXPECT_GT(std::fabs(relative / height - 1.0f), 0.05f) << tree.column << " " << tree.row;
    }
    for (int count : levels)
        EXPECT_GT(count, 0);
    // The billboard pass's colour: the material's colour times its shade of 0.8.
    uint8_t red[3];
    for (int k = 0; k < 3; ++k)
        red[k] = uint8_t(std::lround(demoterrain::kSpeedTreeBillboardColor[k] * 0.8f * 255.0f));
    const std::string calm = "--speedtree --calm";
    ExpectGameEqualsReference("--terrain-speedtree", "--speedtree", &calm, red);
}

TEST(DemoTerrainPicture, TheDrawnTerrainEqualsAPlainGLDrawingOfTheSameGrid) { ExpectGameEqualsReference("--terrain", ""); }

// Every patch far: the player's own base map (built from the layers and the weight map when the
// game loads) against the plain program's drawing with a base map made from the closed form.
TEST(DemoTerrainPicture, TheBaseMapGameEqualsAPlainGLDrawingWithItsBaseMap)
{
    ExpectGameEqualsReference("--terrain-basemap", "--basemap");
}
// The billboard game: all but two trees stand beyond the fade end and are drawn as billboards cut
// from the player's imposter atlas. Outside the far trees' billboard quads (the plain program's
// mask) the shot equals the plain drawing of the terrain and the two near mesh trees; inside them
// the billboards cover a good part of every quad, in the trees' own green.
TEST(DemoTerrainPicture, TheBillboardGameDrawsItsFarTreesInsideTheirQuads)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_terrain_billboards_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    const fs::path game = root / "game";
    fs::copy(fs::path(QORVA_DEMO_FOLDER), game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path toolLog = root / "tool.log";
    ASSERT_EQ(0, RunCommand(std::string(QORVA_DEMOGAME_TOOL) + " '" + (game / "Demo_Data").string() + "' --terrain-billboards > '" +
                            toolLog.string() + "' 2>&1"))
        << ReadText(toolLog);
    Picture shot;
    const std::string log = Shoot(game / "Demo", root, 5, root / "billboards.png", shot);
    ASSERT_EQ(shot.width, kWidth) << log;
    EXPECT_EQ(log.find("Unable to find shaders used for the terrain engine"), std::string::npos) << log;
    EXPECT_EQ(log.find("must use the Nature/Soft Occlusion shader"), std::string::npos) << log;
    EXPECT_NE(log.find("'Tree Imposter Texture'"), std::string::npos) << log;

    const fs::path reference = root / "reference.png", mask = root / "mask.png";
    ASSERT_EQ(0, RunCommand("env -u DISPLAY '" + std::string(QORVA_TERRAIN_REFERENCE_RENDERER) + "' '" + reference.string() +
                            "' --billboards '" + mask.string() + "'"));
    Picture expected, quads;
    ASSERT_TRUE(demopictures::ReadPng(reference.string(), expected));
    ASSERT_TRUE(demopictures::ReadPng(mask.string(), quads));
    size_t outside = 0, outsideBeyond = 0, inside = 0, covered = 0, green = 0;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
    {
        int worst = 0;
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(int(shot.rgb[i + k]) - int(expected.rgb[i + k])));
        if (quads.rgb[i] == 0)
        {
            ++outside;
            outsideBeyond += worst > 2 ? 1 : 0;
            continue;
        }
        ++inside;
        if (worst > 12)
        {
            ++covered;
            green += (shot.rgb[i + 1] > shot.rgb[i] && shot.rgb[i + 1] > shot.rgb[i + 2]) ? 1 : 0;
        }
    }
    ASSERT_GT(inside, size_t(1500));  // six quads of a fair size
    EXPECT_LE(double(outsideBeyond) / double(outside), 0.005) << outsideBeyond << " of " << outside;
    EXPECT_GE(double(covered) / double(inside), 0.2) << covered << " of " << inside;
    EXPECT_GE(double(green) / double(std::max<size_t>(covered, 1)), 0.9) << green << " of " << covered;
    if (!testing::Test::HasFailure())
        fs::remove_all(root);
}
}  // namespace

// The navigation game: a mesh of one flat quad at 8.2 over the terrain, which names the terrain as
// its heightmap. The agent walking across it stands on the terrain's surface (within 0.01), the
// triangle rule over the stored samples, not on the quad: it is 0.3 to 0.7 below it there.
TEST(DemoTerrainNavigation, TheAgentStandsOnTheTerrainWhereTheMeshIsFlat)
{
    using namespace demoterrain;
    fs::path root;
    const std::string log = RunTerrainGame("--terrain-navigation", "navigation", 100, root);
    EXPECT_NE(log.find("DemoTerrainNavigation: destination True"), std::string::npos) << log;
    // The surface over the stored samples (kResolution - 1 cells over kSize), the cell's diagonal
    // from (x0, z0) to (x0 + 1, z0 + 1).
    const auto surface = [](double x, double z) {
        const double fx = x / kSize[0] * (kResolution - 1), fz = z / kSize[2] * (kResolution - 1);
        const int x0 = int(fx), z0 = int(fz);
        const double a = fx - x0, b = fz - z0;
        const auto h = [](int i, int j) { return double(HeightSample(i, j)) * kSize[1] / 32766.0; };
        const double h00 = h(x0, z0), h10 = h(x0 + 1, z0), h01 = h(x0, z0 + 1), h11 = h(x0 + 1, z0 + 1);
        return a > b ? h00 + (h10 - h00) * a + (h11 - h10) * b : h00 + (h01 - h00) * b + (h11 - h01) * a;
    };
    const std::regex line("DemoTerrainNavigation: frame (\\d+) position (\\S+) (\\S+) (\\S+)");
    int frames = 0;
    double travelled = 0, lowestBelowQuad = 10, highestBelowQuad = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it, ++frames)
    {
        const double x = std::stod((*it)[2]), y = std::stod((*it)[3]), z = std::stod((*it)[4]);
        EXPECT_NEAR(y, surface(x, z), 0.01) << "frame " << (*it)[1] << " at " << x << ", " << z;
        travelled = std::max(travelled, std::hypot(x - kNavStart[0], z - kNavStart[2]));
        lowestBelowQuad = std::min(lowestBelowQuad, kNavQuadHeight - y);
        highestBelowQuad = std::max(highestBelowQuad, kNavQuadHeight - y);
    }
    EXPECT_GE(frames, 60) << log;
    EXPECT_GT(travelled, 2.0) << "the agent walked across the quad";
    EXPECT_GT(lowestBelowQuad, 0.25) << "the quad itself is well above the ground";
    EXPECT_GT(highestBelowQuad - lowestBelowQuad, 0.2) << "the ground it stood on sloped";
    if (!testing::Test::HasFailure())
        fs::remove_all(root);
}
