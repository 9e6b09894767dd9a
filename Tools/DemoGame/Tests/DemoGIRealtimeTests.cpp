// The real-time GI test game end to end: the demo tool writes it ("--realtime-gi": one GI system of
// a wall, a floor terrain and an emissive panel, its GI data made by the GI kit's precompute; the
// terrain's albedo reaches the solver only through the meta pass's terrain branch, its GI quad
// drawn with its base-map material, whose base map the terrain builds from its texture layer), the real
// player runs it headless in synchronous mode; the script shoots the wall, recolours the real-time
// directional light, shoots again and shows the GI debug view. The wall shows only the indirect
// light (albedo times the real-time lightmap). An independent numpy model solves the radiosity
// system of the same GI files directly and encodes its atlas; a plain GL program draws the wall
// with that atlas (so the device's 8-bit filtering of the RGBM texels is the same on both sides)
// and the model itself draws the debug view's overlay.
#include "TestGameSupport.h"

#include "../DemoGIRealtimeSettings.h"
#include "DemoPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using demopictures::Picture;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kShots = 3;
// The files are named after these hashes (the demo tool's radiosity hash and probe-set hash, 32 hex
// digits).
const char kRadiosityHashHex[] = "44332211dec0175a0807060504030201";
const char kProbeSetHashHex[] = "7766554412045b9e4847464544434241";

struct GameRun
{
    Picture shots[kShots];
    std::string log;
    std::string failure;
    fs::path root, giFolder;
};

const GameRun& RunGame()
{
    static Scratch scratch("qorva_gi_game");
    static GameRun run;
    static bool done = false;
    if (done)
        return run;
    done = true;
    run.root = scratch.root;
    const fs::path game = scratch.root / "game";
    run.giFolder = game / "Demo_Data" / "Assets" / "Scenes" / "GI" / "RealtimeGI";
    if (testgame::MakeTestGame(scratch, game, "--realtime-gi") != 0)
    {
        run.failure = "tool: " + ReadText(scratch.root / "tool.out");
        return run;
    }
    const fs::path prefix = scratch.root / "shot", log = scratch.root / "gi.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -screen-width " + std::to_string(demorealtimegi::kPictureWidth) +
                                " -screen-height " + std::to_string(demorealtimegi::kPictureHeight) + " -gi-shots '" + prefix.string() +
                                "' -logFile '" + log.string() + "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    run.log = ReadText(log);
    if (status != 0)
        run.failure = "player: " + run.log + ReadText(scratch.root / "player.out");
    for (int k = 0; k < kShots; ++k)
        if (!demopictures::ReadPng(prefix.string() + std::to_string(k) + ".png", run.shots[k]))
            run.failure += "no shot " + std::to_string(k) + "\n";
    return run;
}

// The model's atlas and the probe-lit sphere's light for a light colour drawn by the plain GL program
// (320 x 240 RGB, rows from the top), or with `overlay` the model's own picture of the debug view's
// overlay of the system.
Picture Reference(const float colour[3], const std::string& name, bool overlay = false, const std::string& floor = "")
{
    const fs::path raw = RunGame().root / (name + ".raw"), png = RunGame().root / (name + ".png");
    const fs::path sphere = RunGame().root / (name + "_sphere.txt");
    char light[96];
    std::snprintf(light, sizeof(light), "%.9g %.9g %.9g", colour[0], colour[1], colour[2]);
    const std::string model = std::string(QORVA_PYTHON3) + " " + QORVA_GI_REFERENCE + " '" + RunGame().giFolder.string() + "' " +
                              kRadiosityHashHex + " " + light + " '";
    const std::string command = model + raw.string() + "'" + (overlay ? " overlay" : " atlas") + (floor.empty() ? "" : " floor " + floor);
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    Picture picture;
    if (!overlay)
    {
        const std::string probes = model + sphere.string() + "' sphere " + kProbeSetHashHex;
        EXPECT_EQ(0, std::system(probes.c_str())) << probes;
        const std::string draw =
            std::string(QORVA_GI_REFERENCE_RENDERER) + " '" + raw.string() + "' '" + png.string() + "' '" + sphere.string() + "'";
        EXPECT_EQ(0, std::system(draw.c_str())) << draw;
        EXPECT_TRUE(demopictures::ReadPng(png.string(), picture)) << png;
        return picture;
    }
    picture.width = demorealtimegi::kPictureWidth;
    picture.height = demorealtimegi::kPictureHeight;
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    std::ifstream file(raw, std::ios::binary);
    file.read(reinterpret_cast<char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
    EXPECT_TRUE(file.good()) << raw;
    return picture;
}

struct Agreement
{
    double meanDifference = 0;  // per channel
    double shareWithinTwo = 0;  // pixels whose every channel is within 2
    int largest = 0;
};

bool OnSphere(const Picture& p, int x, int y, double margin);

// With `wallOnly` the pixels of the probe-lit sphere (and a pixel and a half around it) are left out.
Agreement Compare(const Picture& a, const Picture& b, bool wallOnly = false)
{
    Agreement r;
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return Agreement{1e9, 0, 255};
    size_t within = 0;
    double sum = 0;
    size_t counted = 0;
    for (size_t p = 0; p < a.rgb.size() / 3; ++p)
    {
        if (wallOnly && OnSphere(a, int(p % size_t(a.width)), int(p / size_t(a.width)), 1.5))
            continue;
        ++counted;
        int worst = 0;
        for (int c = 0; c < 3; ++c)
        {
            const int d = std::abs(int(a.rgb[3 * p + c]) - int(b.rgb[3 * p + c]));
            sum += d;
            worst = std::max(worst, d);
        }
        within += worst <= 2;
        r.largest = std::max(r.largest, worst);
    }
    r.meanDifference = sum / double(3 * counted);
    r.shareWithinTwo = double(within) / double(counted);
    return r;
}

// Mean of one channel over the picture, or over the pixels inside the sphere's outline (or outside
// it) only: the sphere's centre and radius in pixels, less a pixel at the outline.
enum class Region
{
    kAll,
    kSphere,
    kWall
};
double Mean(const Picture& p, int channel, Region region = Region::kAll)
{
    using namespace demorealtimegi;
    const double scale = p.height / (2.0 * kOrthographicSize);
    const double cx = p.width * 0.5 + kSphereCentre[0] * scale, cy = p.height * 0.5 - kSphereCentre[1] * scale, r = kSphereRadius * scale;
    double sum = 0;
    size_t count = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if ((region == Region::kSphere && d > r - 1.5) || (region == Region::kWall && d < r + 1.5))
                continue;
            sum += p.rgb[(size_t(y) * p.width + x) * 3 + channel];
            ++count;
        }
    return count > 0 ? sum / double(count) : 0.0;
}

bool OnSphere(const Picture& p, int x, int y, double margin)
{
    using namespace demorealtimegi;
    const double scale = p.height / (2.0 * kOrthographicSize);
    const double cx = p.width * 0.5 + kSphereCentre[0] * scale, cy = p.height * 0.5 - kSphereCentre[1] * scale, r = kSphereRadius * scale;
    return std::hypot(x + 0.5 - cx, y + 0.5 - cy) < r + margin;
}

int ExpectedWorkerThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    const int n = int(processors * 0.25f);
    return std::max(1, std::min(n, processors));
}
}  // namespace

TEST(RealtimeGIGame, TheSolverLightsTheWallAndFollowsTheRecolouredLight)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    // The module made its workers (25 % of this machine's processors), the data loaded, every
    // system found its output, and synchronous mode came from the script.
    const std::string threads = "Setting up " + std::to_string(ExpectedWorkerThreads()) + " worker threads for Enlighten.";
    EXPECT_NE(std::string::npos, run.log.find(threads)) << threads << "\n" << run.log;
    EXPECT_NE(std::string::npos, run.log.find("  Thread -> id: ")) << run.log;
    for (const char* line : {"DemoGIRealtime: synchronous mode True", "DemoGIRealtime: shot 0 at frame 3",
                             "DemoGIRealtime: light recoloured at frame 4", "DemoGIRealtime: shot 1 at frame 6",
                             "DemoGIRealtime: debug cycle mode True at frame 8"})
        EXPECT_NE(std::string::npos, run.log.find(line)) << line << "\n" << run.log;
    for (const char* absent : {"Failed loading Enlighten system data", "RadiosityData is missing", "is missing.", "Failed opening GI file",
                               "Failed to issue albedo update", "does not have Meta pass", "drawn with the error shader",
                               "Error adding Enlighten probe", "light probes are not used", "Unable to find shaders used for the terrain",
                               "Unable to create base map", "is missing splat texture"})
        EXPECT_EQ(std::string::npos, run.log.find(absent)) << absent << "\n" << run.log;

    const Picture white = Reference(demorealtimegi::kLightColor, "reference_white");
    const Picture red = Reference(demorealtimegi::kRecolouredLightColor, "reference_red");
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE("shot " + std::to_string(k));
        ASSERT_EQ(demorealtimegi::kPictureWidth, run.shots[k].width);
        ASSERT_EQ(demorealtimegi::kPictureHeight, run.shots[k].height);
        const Agreement same = Compare(run.shots[k], k == 0 ? white : red);
        const Agreement other = Compare(run.shots[k], k == 0 ? red : white);
        // Every pixel within 2 of the plain GL picture of the model's atlas (measured: equal); the
        // other light's picture is far off.
        EXPECT_LE(same.largest, 2);
        EXPECT_EQ(same.shareWithinTwo, 1.0);
        EXPECT_GT(other.meanDifference, 8.0);
        EXPECT_LT(other.shareWithinTwo, 0.2);
    }
    // The recolour moves the indirect light towards red: green and blue fall much more than red, on
    // the wall and on the probe-lit sphere alike.
    for (Region region : {Region::kWall, Region::kSphere})
    {
        SCOPED_TRACE(region == Region::kWall ? "wall" : "sphere");
        const double redBefore = Mean(run.shots[0], 0, region), redAfter = Mean(run.shots[1], 0, region);
        const double greenBefore = Mean(run.shots[0], 1, region), greenAfter = Mean(run.shots[1], 1, region);
        EXPECT_GT(redAfter / redBefore, 0.85);
        EXPECT_LT(greenAfter / greenBefore, 0.8);
        EXPECT_GT(redAfter / greenAfter, redBefore / greenBefore * 1.3);
    }
}

// Scripts read the scene's light probes blended at a point as the renderers are lit by them: at three
// points inside the probes' tetrahedron, before (frame 3) and after (frame 6) the light is recoloured,
// LightProbes.GetInterpolatedProbe equals the barycentric blend of the probes' baked coefficients
// (all zero here) plus their real-time ones, which the model computes from the solved radiosity and
// the probe set's transfer for that frame's light colour.
TEST(RealtimeGIGame, ScriptsReadTheBlendedBakedAndRealtimeProbes)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    int rows = 0;
    std::istringstream lines(run.log);
    std::string line;
    while (std::getline(lines, line))
    {
        int frame = 0, used = 0;
        double x = 0, y = 0, z = 0;
        if (std::sscanf(line.c_str(), "DemoGIRealtime: probe at frame %d %lf %lf %lf%n", &frame, &x, &y, &z, &used) != 4)
            continue;
        std::istringstream rest(line.substr(size_t(used)));
        std::vector<double> logged;
        double v;
        while (rest >> v)
            logged.push_back(v);
        ASSERT_EQ(27u, logged.size()) << line;
        const float* colour = frame < 4 ? demorealtimegi::kLightColor : demorealtimegi::kRecolouredLightColor;
        char light[96], at[96];
        std::snprintf(light, sizeof(light), "%.9g %.9g %.9g", colour[0], colour[1], colour[2]);
        std::snprintf(at, sizeof(at), "%.9g %.9g %.9g", x, y, z);
        const fs::path out = RunGame().root / ("probe_" + std::to_string(rows) + ".txt");
        const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_GI_REFERENCE + " '" + run.giFolder.string() + "' " + kRadiosityHashHex +
                                    " " + light + " '" + out.string() + "' sphere " + kProbeSetHashHex + " at " + at;
        ASSERT_EQ(0, std::system(command.c_str())) << command;
        std::ifstream modelFile(out);
        std::vector<double> model;
        while (modelFile >> v)
            model.push_back(v);
        ASSERT_EQ(27u, model.size()) << command;
        double largest = 0;
        for (double m : model)
            largest = std::max(largest, std::fabs(m));
        ASSERT_GT(largest, 0.01) << "the model's probe is dark: " << command;
        for (size_t k = 0; k < 27; ++k)
            EXPECT_NEAR(model[k], logged[k], 2e-3 * largest + 1e-5) << line << "\ncoefficient " << k;
        ++rows;
    }
    EXPECT_EQ(6, rows) << run.log;
}

// The probe-lit sphere in the first shot: the solver's probe set reached the scene's LightProbes and
// lit it (the sphere is in no GI system and has no lightmap). Its pixels are the plain GL drawing of
// the model's blended probe light (the comparison above); here the light itself: the sphere is not
// dark, its lower half (facing the lit green floor) is greener than its upper half (facing the blue
// sky), and the upper half is bluer.
TEST(RealtimeGIGame, TheSolversProbesLightTheProbeLitSphere)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    using namespace demorealtimegi;
    const Picture& shot = run.shots[0];
    ASSERT_EQ(kPictureWidth, shot.width);
    const double scale = shot.height / (2.0 * kOrthographicSize);
    const int cx = int(shot.width * 0.5 + kSphereCentre[0] * scale), cy = int(shot.height * 0.5 - kSphereCentre[1] * scale);
    const int r = int(kSphereRadius * scale);
    double upper[3] = {}, lower[3] = {};
    int counts[2] = {};
    for (int y = cy - r + 3; y <= cy + r - 3; ++y)
        for (int x = cx - r / 3; x <= cx + r / 3; ++x)
        {
            if (std::hypot(x - cx, y - cy) > r - 3 || std::abs(y - cy) < r / 3)
                continue;
            const bool top = y < cy;
            ++counts[top ? 0 : 1];
            for (int c = 0; c < 3; ++c)
                (top ? upper : lower)[c] += shot.rgb[(size_t(y) * shot.width + x) * 3 + c];
        }
    ASSERT_GT(counts[0], 100);
    ASSERT_GT(counts[1], 100);
    for (int c = 0; c < 3; ++c)
    {
        upper[c] /= counts[0];
        lower[c] /= counts[1];
    }
    EXPECT_GT(Mean(shot, 1, Region::kSphere), 20.0);
    EXPECT_GT(lower[1], upper[1] * 1.5);
    EXPECT_GT(upper[2] / upper[1], lower[2] / lower[1] * 1.5);
}

// Frame 10's shot shows the GI debug view that the script's PlayCycleMode started at frame 8: the
// first GI renderer (the wall) is selected and its system's irradiance (texture type 3, the
// system's 32 x 24 block of the atlas) covers the screen at scale 1, 306 x 230 pixels at (5, 5)
// inside a white border, the texels decoded by the game's "Hidden/GIDebug/TextureUV" shader; the
// wall's real-time lightmap layout (the left lower quarter of the system) is drawn over it as a
// wireframe in the outline colour (125, 176, 250).
TEST(RealtimeGIGame, TheDebugViewShowsTheSelectedSystemsIrradianceWithTheRenderersLayout)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const Picture& shot = run.shots[2];
    ASSERT_EQ(demorealtimegi::kPictureWidth, shot.width);
    ASSERT_EQ(demorealtimegi::kPictureHeight, shot.height);
    const Picture model = Reference(demorealtimegi::kRecolouredLightColor, "reference_overlay", true);
    ASSERT_EQ(model.rgb.size(), shot.rgb.size());
    const int W = shot.width, H = shot.height, ow = 306, oh = 230, left = 5, top = H - 5 - oh;
    auto at = [&](const Picture& p, int x, int y, int c) { return int(p.rgb[(size_t(y) * W + x) * 3 + c]); };
    auto isOutline = [&](int x, int y) { return at(shot, x, y, 0) == 125 && at(shot, x, y, 1) == 176 && at(shot, x, y, 2) == 250; };
    // The layout's corners: u 0..0.5 and v 0..0.5 of the overlay (v = 0 at its top).
    const double right = left + 0.5 * ow, bottom = top + 0.5 * oh;
    auto nearLayout = [&](int x, int y) {
        const double px = x + 0.5, py = y + 0.5, slack = 2.5;
        const bool inX = px > left - slack && px < right + slack, inY = py > top - slack && py < bottom + slack;
        const double diagonal = left + (py - top) * (right - left) / (bottom - top);
        return (inX && (std::abs(py - top) < slack || std::abs(py - bottom) < slack)) ||
               (inY && (std::abs(px - left) < slack || std::abs(px - right) < slack)) || (inY && std::abs(px - diagonal) < slack * 1.5);
    };

    // Texels of the wall (the left lower quarter of the system), of the floor and of the panel,
    // against the model's texels of the same GI data (measured: equal).
    int wallPixels = 0, wallWithinTwo = 0, wallLargest = 0, otherLargest = 0;
    for (int y = top; y < top + oh; ++y)
        for (int x = left; x < left + ow; ++x)
        {
            // Pixels on a texel's edge may show either neighbour (where the sample falls on the edge).
            const double fx = (x + 0.5 - left) * 32.0 / ow, fy = (y + 0.5 - top) * 24.0 / oh;
            const bool onTexelEdge = std::abs(fx - std::round(fx)) * ow / 32.0 < 1.0 || std::abs(fy - std::round(fy)) * oh / 24.0 < 1.0;
            if (nearLayout(x, y) || onTexelEdge)
                continue;
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(at(shot, x, y, c) - at(model, x, y, c)));
            const int texelX = (x - left) * 32 / ow, texelY = (y - top) * 24 / oh;
            if (texelX < 16 && texelY < 12)
            {
                ++wallPixels;
                wallWithinTwo += worst <= 2;
                wallLargest = std::max(wallLargest, worst);
            }
            else
                otherLargest = std::max(otherLargest, worst);
        }
    EXPECT_GT(wallPixels, 9000);
    EXPECT_EQ(wallWithinTwo, wallPixels);
    EXPECT_LE(wallLargest, 2);
    EXPECT_LE(otherLargest, 2);

    // The border: a white ring one pixel wide around the texture, where the layout does not cross it.
    int borderPixels = 0, white = 0;
    for (int x = left - 1; x <= left + ow; ++x)
        for (int y : {top - 1, top + oh})
            if (!nearLayout(x, y))
            {
                ++borderPixels;
                white += at(shot, x, y, 0) == 255 && at(shot, x, y, 1) == 255 && at(shot, x, y, 2) == 255;
            }
    for (int y = top; y < top + oh; ++y)
        for (int x : {left - 1, left + ow})
            if (!nearLayout(x, y))
            {
                ++borderPixels;
                white += at(shot, x, y, 0) == 255 && at(shot, x, y, 1) == 255 && at(shot, x, y, 2) == 255;
            }
    EXPECT_GT(borderPixels, 800);
    EXPECT_EQ(borderPixels, white);

    // The layout's five edges (two triangles): every step along each has an outline pixel within
    // two pixels of the line; nowhere else is that colour.
    int missing = 0, outlinePixels = 0, stray = 0;
    for (int x = left + 4; x < int(right) - 4; ++x)
        for (double edge : {double(top), bottom})
        {
            bool found = false;
            for (int y = int(edge) - 2; y <= int(edge) + 2; ++y)
                found = found || isOutline(x, y);
            missing += !found;
        }
    for (int y = top + 4; y < int(bottom) - 4; ++y)
    {
        const double diagonal = left + (y + 0.5 - top) * (right - left) / (bottom - top);
        for (double edge : {double(left), right, diagonal})
        {
            bool found = false;
            for (int x = int(edge) - 2; x <= int(edge) + 2; ++x)
                found = found || isOutline(x, y);
            missing += !found;
        }
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (isOutline(x, y))
            {
                ++outlinePixels;
                stray += !nearLayout(x, y);
            }
    EXPECT_EQ(0, missing);
    EXPECT_GT(outlinePixels, 500);
    EXPECT_EQ(0, stray);
}

// The floor terrain's layer painted red by the script at frame 4 ("-gi-terrain"), the light left
// white. Told with DynamicGI.UpdateMaterials(terrain), the solver takes the floor's new albedo: the
// second shot is the model's picture with a red floor (255, 0, 0), far from the first shot (a null
// terrain is refused with an ArgumentNullException first). Not told, the GI keeps the old albedo
// and the two shots are the same.
TEST(RealtimeGIGame, ATerrainsNewMaterialReachesTheSolverWhenTheScriptUpdatesIt)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const fs::path game = run.root / "game";
    const auto shots = [&](const std::string& mode, Picture out[2]) {
        const fs::path prefix = run.root / ("terrain_" + mode + "_"), log = run.root / ("terrain_" + mode + ".log");
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (run.root / "home").string() + "' timeout 170 '" +
                                    (game / "Demo").string() + "' -screen-width " + std::to_string(demorealtimegi::kPictureWidth) +
                                    " -screen-height " + std::to_string(demorealtimegi::kPictureHeight) + " -gi-shots '" +
                                    prefix.string() + "' -gi-terrain " + mode + " -logFile '" + log.string() + "' > '" +
                                    (run.root / "player.out").string() + "' 2>&1";
        EXPECT_EQ(0, std::system(command.c_str())) << ReadText(log);
        const std::string text = ReadText(log);
        const std::string painted = "DemoGIRealtime: floor painted red at frame 4, GI told " + std::string(mode == "update" ? "True" : "False");
        EXPECT_NE(std::string::npos, text.find(painted)) << text;
        if (mode == "update")
        {
            EXPECT_NE(std::string::npos, text.find("DemoGIRealtime: no terrain refused with ArgumentNullException (terrain)")) << text;
        }
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(demopictures::ReadPng(prefix.string() + std::to_string(k) + ".png", out[k])) << k;
    };
    Picture told[2], untold[2];
    shots("update", told);
    shots("keep", untold);
    const Picture white = Reference(demorealtimegi::kLightColor, "reference_white");
    const Picture redFloor = Reference(demorealtimegi::kLightColor, "reference_red_floor", false, "255 0 0");
    for (const Picture* first : {&told[0], &untold[0]})
        EXPECT_LE(Compare(*first, white).largest, 2) << "before the paint, the scene's own floor";
    const Agreement updated = Compare(told[1], redFloor, true);
    EXPECT_LE(updated.largest, 2);
    EXPECT_EQ(updated.shareWithinTwo, 1.0);
    EXPECT_GT(Compare(told[1], told[0]).meanDifference, 8.0) << "the red floor shows on the wall";
    EXPECT_GT(Mean(told[1], 0, Region::kWall), Mean(told[0], 0, Region::kWall));
    EXPECT_LT(Mean(told[1], 1, Region::kWall), 0.7 * Mean(told[0], 1, Region::kWall));
    const Agreement kept = Compare(untold[1], untold[0]);
    EXPECT_EQ(kept.largest, 0) << "without the update the GI keeps the floor it had";
}
