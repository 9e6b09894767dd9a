// The frame-rate benchmark's anchor (benchmarks/demo_frames.cpp) draws what the real player draws:
// the player on the demo and the plain GL program with "--player-passes" run under the preloaded GL
// pass counter (GLPassCounter.cpp), and their steady frames hand the driver the same passes, draws
// (and the vertices or indices they draw), stream-out draws, clears, blits, mip generations, copies
// and dispatches. The counter itself is
// checked first on the plain program's own frames, whose passes and draws follow from the scene
// description.
#include "../DemoSceneDescription.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// One frame's counts as the counter writes them.
struct FrameCounts
{
    long passes = 0, draws = 0, vertices = 0, streamouts = 0, clears = 0, blits = 0, mipmaps = 0, copies = 0, dispatches = 0;
    bool operator==(const FrameCounts&) const = default;
    auto operator<=>(const FrameCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FrameCounts& c)
{
    return out << "{passes " << c.passes << ", draws " << c.draws << ", vertices " << c.vertices << ", streamouts " << c.streamouts << ", clears " << c.clears
               << ", blits " << c.blits << ", mipmaps " << c.mipmaps << ", copies " << c.copies << ", dispatches " << c.dispatches << "}";
}

std::vector<FrameCounts> ReadCounts(const fs::path& path)
{
    std::vector<FrameCounts> frames;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("frame ", 0) != 0)
            continue;
        std::istringstream words(line);
        std::map<std::string, long> values;
        std::string name;
        long value = 0;
        while (words >> name >> value)
            values[name] = value;
        frames.push_back({values["passes"], values["draws"], values["vertices"], values["streamouts"], values["clears"], values["blits"], values["mipmaps"],
                          values["copies"], values["dispatches"]});
    }
    return frames;
}

// Runs the program under the counter, frames ending at `frameEnd`, headless; its exit status (-1
// when it does not end within two minutes), the counts in `counts`; with `trace` every counted call
// is in the counts file too.
int RunCounted(const testgame::Scratch& scratch, const std::vector<std::string>& arguments, const char* frameEnd,
               std::vector<FrameCounts>& counts, bool trace = false)
{
    const fs::path file = scratch.root / "counts.txt", out = scratch.root / "program.out";
    fs::remove(file);
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // A sanitizer build's runtime is not the first library loaded when the counter is preloaded.
    const std::string asanOptions = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    const std::string home = (scratch.root / "home").string();
    const pid_t pid = fork();
    if (pid == 0)
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("HOME", home.c_str(), 1);
        setenv("LD_PRELOAD", QORVA_GL_PASS_COUNTER, 1);
        setenv("QORVA_GL_COUNT_FILE", file.c_str(), 1);
        setenv("QORVA_GL_COUNT_FRAME_END", frameEnd, 1);
        if (trace)
            setenv("QORVA_GL_COUNT_TRACE", "1", 1);
        setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    counts = ReadCounts(file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> PlainProgram(const testgame::Scratch& scratch, int repeat, std::vector<std::string> options)
{
    std::vector<std::string> args = {QORVA_DEMO_REFERENCE_RENDERER, QORVA_DEMO_SCENE_DESCRIPTION, "320", "240", "0",
                                     (scratch.root / "plain.png").string(), "--repeat", std::to_string(repeat)};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// The counter on frames whose work is known: the plain program's main camera alone, its passes and
// draws counted from the description (the shadows' passes with two cascades: the map, the camera's
// depth and the collection before the camera's own).
TEST(DemoFramePasses, CounterCountsThePlainProgramsKnownFrames)
{
    demoscene::SceneData scene;
    ASSERT_TRUE(demoscene::ReadSceneDescription(QORVA_DEMO_SCENE_DESCRIPTION, scene));
    ASSERT_EQ(2, scene.shadows.cascades);
    ASSERT_TRUE(scene.probe.present && scene.pointLight.present && scene.pointLight.drawHalo && scene.environment.skybox);
    auto indices = [&](uint32_t mesh) { return long(scene.meshes.at(mesh).indices.size()); };
    long objects = 0, objectIndices = 0, mirrorIndices = 0, transparentIndices = 0;
    for (const demoscene::ObjectData& object : scene.objects)
        ++objects, objectIndices += indices(object.mesh);
    for (const demoscene::SkinnedObjectData& object : scene.skinnedObjects)
        ++objects, objectIndices += indices(object.mesh);
    for (const demoscene::ObjectData& mirror : scene.probe.mirrors)
        mirrorIndices += indices(mirror.mesh);
    for (const demoscene::ObjectData& pane : scene.transparentObjects)
        transparentIndices += indices(pane.mesh);
    // The camera's own pass: every object's base and additive passes, the mirrors, the skybox's cube
    // (36 corners), the see-through panes, the halo (a strip of 21) and the GUI textures (a 3 x 3 grid
    // of quads each, 54 indices).
    const long guis = long(scene.guiTextures.size());
    const long lit = objects * 2 + long(scene.probe.mirrors.size()) + 1 + long(scene.transparentObjects.size()) + 1 + guis;
    const long litIndices = objectIndices * 2 + mirrorIndices + 36 + transparentIndices + 21 + 54 * guis;
    const struct
    {
        std::vector<std::string> options;
        FrameCounts expected;
    } cases[] = {
        {{"--no-objects"}, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
        {{"--no-shadows"}, {1, lit, litIndices, 0, 1, 0, 0, 0, 0}},
        // Before it the camera's depth, the two cascades' casters and the collection's quad (6 corners).
        {{}, {4, lit + objects + 2 * objects + 1, litIndices + objectIndices + 2 * objectIndices + 6, 0, 4, 0, 0, 0, 0}},
    };
    testgame::Scratch scratch("frame_passes_counter");
    for (const auto& c : cases)
    {
        std::vector<FrameCounts> frames;
        ASSERT_EQ(0, RunCounted(scratch, PlainProgram(scratch, 3, c.options), "glFinish", frames))
            << testgame::ReadText(scratch.root / "program.out");
        // The warm-up frame and three timed ones (the first also makes the probe's cube).
        ASSERT_EQ(4u, frames.size());
        for (size_t i = 1; i < frames.size(); ++i)
            EXPECT_EQ(c.expected, frames[i]) << "frame " << i << " with " << (c.options.empty() ? "no option" : c.options[0]);
    }
}

// Six steady frames of each (two rounds of the probe's three steps; sorted, so the rounds may
// start at different steps): the player's after its first drawn frame, which makes its targets,
// and the plain program's after its warm-up frame.
TEST(DemoFramePasses, PlainProgramWithPlayerPassesDrawsThePlayersFrames)
{
    testgame::Scratch scratch("frame_passes_player");
    std::vector<FrameCounts> player, plain;
    ASSERT_EQ(0, RunCounted(scratch,
                            {std::string(QORVA_DEMO_FOLDER) + "/Demo", "-screen-width", "640", "-screen-height", "480", "-nolog", "-frames", "8"},
                            "glFlush", player))
        << testgame::ReadText(scratch.root / "program.out");
    const auto firstDrawn = std::find_if(player.begin(), player.end(), [](const FrameCounts& c) { return c.passes > 0; });
    ASSERT_GE(std::distance(firstDrawn, player.end()), 7) << "the player drew fewer than seven frames";
    std::vector<FrameCounts> playerSteady(firstDrawn + 1, firstDrawn + 7);

    ASSERT_EQ(0, RunCounted(scratch, PlainProgram(scratch, 6, {"--player-passes"}), "glFinish", plain))
        << testgame::ReadText(scratch.root / "program.out");
    ASSERT_EQ(7u, plain.size());
    std::vector<FrameCounts> plainSteady(plain.begin() + 1, plain.end());

    // The probe's steps differ in their passes: each round holds the three.
    std::sort(playerSteady.begin(), playerSteady.end());
    std::sort(plainSteady.begin(), plainSteady.end());
    EXPECT_NE(playerSteady.front().passes, playerSteady.back().passes);
    for (size_t i = 0; i < playerSteady.size(); ++i)
        EXPECT_EQ(playerSteady[i], plainSteady[i]) << "frame " << i << " of the sorted steady frames";
}

// Per frame of a traced run, the passes that draw into a target whose attachments are all depth
// textures `width` texels wide: a camera's depth texture pass at the camera's width, a shadow map at
// the map's. The attachments of a framebuffer are the ones attached since it was last drawn into.
std::vector<int> DepthOnlyPassesPerFrame(const fs::path& trace, long width)
{
    struct Texture
    {
        long format = 0, width = 0;
    };
    const auto isDepthFormat = [](long f) { return f == 0x81A5 || f == 0x81A6 || f == 0x81A7 || f == 0x88F0 || f == 0x8CAC || f == 0x8CAD; };
    std::map<long, Texture> textures;
    std::map<long, std::vector<long>> attachments;  // a renderbuffer is -1
    std::map<long, bool> drawnSinceAttached;
    long bound = 0, stored = -1, passFramebuffer = -1;
    bool passCounted = false;
    std::vector<int> frames;
    int depthPasses = 0;
    const auto depthOnly = [&](long framebuffer) {
        const std::vector<long>& attached = attachments[framebuffer];
        if (attached.empty())
            return false;
        for (long name : attached)
        {
            const auto found = textures.find(name);
            if (name < 0 || found == textures.end() || !isDepthFormat(found->second.format) || found->second.width != width)
                return false;
        }
        return true;
    };
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string what;
        long a = 0, b = 0, framebuffer = 0;
        std::string fb;
        words >> what;
        if (what == "frame")
        {
            frames.push_back(depthPasses);
            depthPasses = 0;
            passFramebuffer = -1;
            continue;
        }
        words >> a >> b >> fb >> framebuffer;
        if (what == "glBindTexture" && a == 0x0DE1)
            bound = b;
        else if (what == "glTexStorage2D" || what == "glTexImage2D")
            textures[bound] = {a, b};
        else if (what == "glTextureStorage2D")
            textures[stored = a] = {b, 0};
        else if (what == "size" && stored >= 0)
            textures[stored].width = a, stored = -1;
        else if (what == "attach")
        {
            if (drawnSinceAttached[framebuffer])
                attachments[framebuffer].clear(), drawnSinceAttached[framebuffer] = false;
            attachments[framebuffer].push_back(b < 0 ? -1 : a);
        }
        else if (what == "pass")
        {
            passFramebuffer = a;
            passCounted = false;
            drawnSinceAttached[a] = true;
        }
        else if (what.rfind("glDraw", 0) == 0 && passFramebuffer >= 0 && !passCounted && depthOnly(passFramebuffer))
        {
            ++depthPasses;
            passCounted = true;
        }
    }
    return frames;
}

// A deferred camera takes its depth texture from its G-buffer's depth on GL core: the deferred test
// game's frames (the deferred camera alone, then with its depth texture and motion vectors asked
// for, then with a second deferred camera rendering into a render texture) draw no depth pass at the
// camera's size, whereas a forward camera with cascaded screen-space shadows draws exactly one per
// frame (the demo's main camera, the control that the trace finds such a pass where there is one).
// The deferred game's 512-texel spot shadow map is a depth-only pass in every drawn frame.
TEST(DemoFramePasses, DeferredCamerasDrawNoDepthTexturePass)
{
    testgame::Scratch scratch("frame_passes_deferred_depth");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--deferred")) << testgame::ReadText(scratch.root / "tool.out");
    std::vector<FrameCounts> frames;
    ASSERT_EQ(0, RunCounted(scratch,
                            {(game / "Demo").string(), "-screen-width", "320", "-screen-height", "240", "-nolog", "-deferred-shots",
                             (scratch.root / "shot").string()},
                            "glFlush", frames, true))
        << testgame::ReadText(scratch.root / "program.out");
    const std::vector<int> cameraDepth = DepthOnlyPassesPerFrame(scratch.root / "counts.txt", 320);
    const std::vector<int> spotShadows = DepthOnlyPassesPerFrame(scratch.root / "counts.txt", 512);
    ASSERT_EQ(frames.size(), cameraDepth.size());
    size_t drawn = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        if (frames[i].draws == 0)
            continue;
        ++drawn;
        EXPECT_EQ(0, cameraDepth[i]) << "frame " << i << " " << frames[i];
        EXPECT_GE(spotShadows[i], 1) << "frame " << i << " " << frames[i];
    }
    EXPECT_GE(drawn, 8u) << "the game's five shots take at least eight drawn frames";

    std::vector<FrameCounts> demo;
    ASSERT_EQ(0, RunCounted(scratch,
                            {std::string(QORVA_DEMO_FOLDER) + "/Demo", "-screen-width", "640", "-screen-height", "480", "-nolog", "-frames", "8"},
                            "glFlush", demo, true))
        << testgame::ReadText(scratch.root / "program.out");
    const std::vector<int> forwardDepth = DepthOnlyPassesPerFrame(scratch.root / "counts.txt", 640);
    ASSERT_EQ(demo.size(), forwardDepth.size());
    size_t forwardDrawn = 0;
    for (size_t i = 0; i < demo.size(); ++i)
        if (demo[i].draws > 0)
        {
            ++forwardDrawn;
            EXPECT_EQ(1, forwardDepth[i]) << "demo frame " << i << " " << demo[i];
        }
    EXPECT_GE(forwardDrawn, 2u);
}
}  // namespace
