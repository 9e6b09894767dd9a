// The real player on the solid-clear demo with "-force-d3d9": Direct3D 9 is the in-memory one the shell
// registers, its calls go to a trace file, the log shows the forced device and its "Direct3D:" block,
// and the screen shot of the last frame (read back through the device) is the camera's clear colour.
// A device loss scripted at the twentieth present is recovered and the frames go on to the sixtieth.
// The demo itself draws its scene through its Direct3D 9 programs: every draw of a scene object
// holds its transposed mvp, computed here from the scene's description, and a loss at the tenth
// present brings the dynamic buffers back and the draws go on.
#include "DemoPictures.h"
#include "DemoSceneDescription.h"
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// One copy of the demo written with "--solid-clear" for every case of the program.
const fs::path& SolidClearGame()
{
    static fs::path game;
    if (game.empty())
    {
        game = fs::path(testing::TempDir()) / ("qorva_demo_d3d9_game_" + std::to_string(getpid()));
        fs::remove_all(game);
        fs::copy(fs::path(QORVA_DEMO_FOLDER), game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " '" + (game / "Demo_Data").string() + "' --solid-clear > '" +
                                 (game / "tool.out").string() + "' 2>&1";
        EXPECT_EQ(0, std::system(tool.c_str()));
    }
    return game;
}

struct D3D9Run
{
    fs::path root, trace, shot;
    std::string log;
    int status = -1;

    D3D9Run(const std::string& name, std::vector<std::string> env, const fs::path& game = fs::path(), int frames = 60)
    {
        root = fs::path(testing::TempDir()) / ("qorva_demo_d3d9_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        trace = root / "trace.txt";
        shot = root / "shot.png";
        PlayerRun run;
        KillOnExit guard{run};
        run.outputPath = root / "output.txt";
        run.logPath = root / "player.log";
        const std::vector<std::string> args = {"-no-dialogs", "-force-d3d9", "-frames", std::to_string(frames), "-screen-fullscreen", "0", "-screen-width", "640",
                                               "-screen-height", "480", "-screenshot", shot.string(), "-logFile", run.logPath.string()};
        env.push_back("QORVA_D3D9_TRACE=" + trace.string());
        run.pid = SpawnPlayer((game.empty() ? SolidClearGame() : game) / "Demo", run.outputPath, root, args, env);
        status = run.Wait(120);
        log = run.Output();
    }
    ~D3D9Run()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::vector<std::string> TraceLines(const std::string& prefix) const
    {
        std::ifstream in(trace);
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(in, line))
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        return lines;
    }
    // Every pixel of the screen shot is the solid-clear camera's background (49, 77, 121).
    void ExpectShotIsTheClearColour() const
    {
        demopictures::Picture picture;
        ASSERT_TRUE(demopictures::ReadPng(shot.string(), picture)) << log.substr(0, 3000);
        ASSERT_EQ(640, picture.width);
        ASSERT_EQ(480, picture.height);
        int wrong = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                const uint8_t* p = picture.At(x, y);
                wrong += p[0] != 49 || p[1] != 77 || p[2] != 121;
            }
        EXPECT_EQ(0, wrong) << "pixels that are not the clear colour";
    }
};

size_t FindInOrder(const std::string& text, const std::vector<std::string>& lines, size_t from = 0)
{
    for (const std::string& line : lines)
    {
        from = text.find(line, from);
        if (from == std::string::npos)
            return from;
        from += line.size();
    }
    return from;
}
}  // namespace

TEST(DemoD3D9, SixtyFramesOverTheInMemoryDirect3D9ShowTheClearColour)
{
    D3D9Run run("frames", {});
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_NE(run.log.find("Forcing GfxDevice: Direct3D 9\n"), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_NE(run.log.find("Direct3D:\n    Version:  Direct3D 9.0c [qorvad3d9.dll 6.14.10.1]\n    Renderer: Qorva In-Memory Direct3D 9\n"
                           "    Vendor:   REFERENCE\n    VRAM:     "),
              std::string::npos)
        << run.log.substr(0, 4000);
    EXPECT_NE(run.log.find("    Caps:     Shader=30 DepthRT=1 NativeDepth=1 NativeShadow=1 DF16=0 INTZ=1 NULL=1 RESZ=0 SlowINTZ=0 ATOC=0\n"),
              std::string::npos);
    EXPECT_NE(run.log.find("DemoSpinner: screenshot of frame 60"), std::string::npos);
    // One device, reset once to the window's size by the screen's mode switch, sixty presents, and
    // no call the runtime refused.
    EXPECT_EQ(1u, run.TraceLines("d3d9 CreateDevice ").size());
    EXPECT_EQ(1u, run.TraceLines("d3d9 Reset 640x480 ").size());
    EXPECT_EQ(60u, run.TraceLines("d3d9 Present ").size());
    EXPECT_EQ(0u, run.TraceLines("error: ").size()) << (run.TraceLines("error: ").empty() ? "" : run.TraceLines("error: ")[0]);
    // The main camera clears the back buffer to its background every frame.
    EXPECT_GE(run.TraceLines("d3d9 Clear 0x7 0x00314d79 target=backbuffer").size(), 60u);
    run.ExpectShotIsTheClearColour();
}

TEST(DemoD3D9, AScriptedLossAtTheTwentiethPresentIsRecoveredAndTheFramesGoOn)
{
    D3D9Run run("loss", {"QORVA_D3D9_LOSE_AT_PRESENT=20"});
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_EQ(1u, run.TraceLines("d3d9 device lost at present 20").size());
    // Still lost at the first try, reset at the second.
    const size_t end = FindInOrder(run.log, {"HandleD3DDeviceLost\n", "  HandleD3DDeviceLost: still lost\n", "HandleD3DDeviceLost\n",
                                             "  HandleD3DDeviceLost: needs reset, doing it\n", "FullResetD3DDevice\n", "ResetD3DDevice\n",
                                             "dev->Reset\n", "D3Dwindow device not lost anymore\n"});
    EXPECT_NE(end, std::string::npos) << run.log.substr(0, 8000);
    // The reset found every default-pool resource released (render textures included).
    EXPECT_EQ(0u, run.TraceLines("error: ").size()) << (run.TraceLines("error: ").empty() ? "" : run.TraceLines("error: ")[0]);
    EXPECT_EQ(2u, run.TraceLines("d3d9 Reset 640x480 ").size());
    // Presents after the recovery, up to the sixtieth frame and its shot.
    const std::vector<std::string> presents = run.TraceLines("d3d9 Present ");
    ASSERT_GE(presents.size(), 40u);
    EXPECT_NE(presents.back().find("result=0x0"), std::string::npos) << presents.back();
    EXPECT_NE(run.log.find("DemoSpinner: screenshot of frame 60"), std::string::npos);
    run.ExpectShotIsTheClearColour();
}

namespace
{
// One traced frame: the draws between two presents, each with the float constants its vertex
// shader read.
struct TracedDraw
{
    std::string line;
    std::map<int, glm::vec4> constants;
};
std::vector<std::vector<TracedDraw>> TracedFrames(const fs::path& trace)
{
    std::vector<std::vector<TracedDraw>> frames(1);
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.compare(0, 13, "d3d9 Present ") == 0)
            frames.emplace_back();
        if (line.compare(0, 10, "d3d9 Draw ") != 0)
            continue;
        TracedDraw draw;
        draw.line = line;
        std::istringstream words(line);
        std::string word;
        while (words >> word)
        {
            int reg;
            glm::vec4 v;
            if (std::sscanf(word.c_str(), "c%d=%f,%f,%f,%f", &reg, &v.x, &v.y, &v.z, &v.w) == 5)
                draw.constants[reg] = v;
        }
        frames.back().push_back(draw);
    }
    frames.pop_back();  // what follows the last present
    return frames;
}

glm::mat4 ObjectToWorld(const demoscene::ObjectData& o, float spinDegrees)
{
    const glm::quat rotation(o.rotation[3], o.rotation[0], o.rotation[1], o.rotation[2]);
    return glm::translate(glm::mat4(1.0f), glm::vec3(o.position[0], o.position[1], o.position[2])) * glm::mat4_cast(rotation) *
           glm::rotate(glm::mat4(1.0f), glm::radians(spinDegrees), glm::vec3(0, 1, 0)) *
           glm::scale(glm::mat4(1.0f), glm::vec3(o.scale[0], o.scale[1], o.scale[2]));
}

// Whether the draw's c0..c3 are the rows of the matrix (Direct3D's registers of an mvp).
bool HoldsTransposed(const TracedDraw& draw, const glm::mat4& m)
{
    for (int r = 0; r < 4; ++r)
    {
        auto it = draw.constants.find(r);
        if (it == draw.constants.end())
            return false;
        for (int c = 0; c < 4; ++c)
        {
            const float expected = m[c][r];
            if (std::fabs(it->second[c] - expected) > 1e-5f * std::max(1.0f, std::fabs(expected)))
                return false;
        }
    }
    return true;
}
}  // namespace

TEST(DemoD3D9, TheDemoDrawsItsObjectsThroughItsProgramsWithTheirMatricesAndSurvivesALossAtTheTenthPresent)
{
    const fs::path description = fs::path(testing::TempDir()) / ("qorva_demo_d3d9_scene_" + std::to_string(getpid()));
    const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " --scene-description '" + description.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(0, std::system(tool.c_str()));
    demoscene::SceneData scene;
    ASSERT_TRUE(demoscene::ReadSceneDescription(description.string(), scene));
    fs::remove(description);

    D3D9Run run("scene", {"QORVA_D3D9_LOSE_AT_PRESENT=10"}, fs::path(QORVA_DEMO_FOLDER), 30);
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_EQ(0u, run.TraceLines("error: ").size()) << (run.TraceLines("error: ").empty() ? "" : run.TraceLines("error: ")[0]);
    // Every draw runs a vertex and a pixel program of the demo's Direct3D 9 sub-programs.
    for (const std::string& draw : run.TraceLines("d3d9 Draw "))
    {
        EXPECT_EQ(std::string::npos, draw.find("vs=null")) << draw;
        EXPECT_EQ(std::string::npos, draw.find("ps=null")) << draw;
    }
    // Thirty frames, the lost present among them; the recovery's frames present nothing.
    const std::vector<std::vector<TracedDraw>> frames = TracedFrames(run.trace);
    ASSERT_GE(frames.size(), 26u);
    ASSERT_LE(frames.size(), 30u);

    // The main camera's view and the device's projection of it (depth 0..1), independently of the
    // engine: every scene object's draw in every frame holds its transposed mvp.
    const demoscene::CameraData& camera = scene.camera;
    glm::mat4 projection = glm::perspective(glm::radians(camera.fieldOfView), 640.0f / 480.0f, camera.nearClip, camera.farClip);
    for (int c = 0; c < 4; ++c)
        projection[c][2] = projection[c][2] * 0.5f + projection[c][3] * 0.5f;
    const glm::quat cameraRotation(camera.rotation[3], camera.rotation[0], camera.rotation[1], camera.rotation[2]);
    const glm::mat4 cameraToWorld =
        glm::translate(glm::mat4(1.0f), glm::vec3(camera.position[0], camera.position[1], camera.position[2])) * glm::mat4_cast(cameraRotation);
    const glm::mat4 viewProjection = projection * glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(cameraToWorld);
    ASSERT_GT(scene.captureFramerate, 0);
    int matched = 0, objectFrames = 0;
    for (size_t f = 0; f < frames.size(); ++f)
    {
        for (const demoscene::ObjectData& object : scene.objects)
        {
            ++objectFrames;
            bool found = false;
            // A spinner has turned by its step a frame, from the first frame of the scene on.
            const float step = object.spinDegreesPerSecond / static_cast<float>(scene.captureFramerate);
            for (int turns = 0; turns <= 40 && !found; ++turns)
            {
                const glm::mat4 mvp = viewProjection * ObjectToWorld(object, step * static_cast<float>(turns));
                for (const TracedDraw& draw : frames[f])
                    found = found || HoldsTransposed(draw, mvp);
                if (object.spinDegreesPerSecond == 0)
                    break;
            }
            matched += found;
            EXPECT_TRUE(found) << object.name << " in frame " << f + 1;
        }
    }
    EXPECT_EQ(objectFrames, matched);
    EXPECT_GE(matched, 26 * 3);

    // The loss at the tenth present: lost once, reset, the dynamic buffers made again in the
    // default pool, and the frames after it draw as the ones before.
    const std::vector<std::string> lost = run.TraceLines("d3d9 device lost at present 10");
    ASSERT_EQ(1u, lost.size());
    EXPECT_EQ(2u, run.TraceLines("d3d9 Reset 640x480 ").size());
    std::ifstream in(run.trace);
    std::string line;
    bool afterLoss = false;
    int buffersAfter = 0;
    while (std::getline(in, line))
    {
        afterLoss = afterLoss || line.find("d3d9 device lost at present 10") != std::string::npos;
        buffersAfter += afterLoss && (line.compare(0, 24, "d3d9 CreateVertexBuffer ") == 0 || line.compare(0, 23, "d3d9 CreateIndexBuffer ") == 0);
    }
    EXPECT_GT(buffersAfter, 0);
    // The demo's frames go in a cycle of three (its reflection probe renders a share of its faces
    // a frame): the last three frames draw what the first three drew.
    std::vector<size_t> first, last;
    for (size_t f = 0; f < 3; ++f)
    {
        first.push_back(frames[f].size());
        last.push_back(frames[frames.size() - 3 + f].size());
    }
    std::sort(first.begin(), first.end());
    std::sort(last.begin(), last.end());
    EXPECT_EQ(first, last);
    EXPECT_NE(run.log.find("DemoSpinner: screenshot of frame 30"), std::string::npos);

    // Read back from the in-memory runtime: what the textured draws of the last three frames read
    // (sampler 0's texture and vertex stream 0, by their bytes) is what the same three frames of
    // the cycle read before the loss (frames 4 to 6, presents 4 to 6): the textures and meshes are
    // whole after the reset.
    auto texturedReads = [&](size_t from) {
        std::vector<std::string> reads;
        for (size_t f = from; f < from + 3; ++f)
            for (const TracedDraw& draw : frames[f])
            {
                const size_t t0 = draw.line.find(" t0=");
                EXPECT_NE(t0, std::string::npos) << draw.line;
                if (t0 != std::string::npos && draw.line.compare(t0, 12, " t0=00000000") != 0)
                    reads.push_back(draw.line.substr(t0, 24));
            }
        std::sort(reads.begin(), reads.end());
        return reads;
    };
    const std::vector<std::string> before = texturedReads(3);
    const std::vector<std::string> after = texturedReads(frames.size() - 3 - (frames.size() - 6) % 3);
    EXPECT_FALSE(before.empty()) << "the demo draws textured meshes";
    EXPECT_EQ(before, after);
}

// The frames on GL core draw what the frames on Direct3D 9 draw: the GL draw calls of the same
// demo, counted outside the engine by a preloaded library (GLDrawCounter.c), equal the Direct3D 9
// draws of each traced frame, the first frame and the reflection probe's update and filtering
// frames (without mip-mapped cube render targets the probe's filter would not run on Direct3D 9:
// 48 and 90 draws). GL makes one kind of draw more, and the counter tells it apart: from the second
// frame on the GL core device skins the demo's skinned renderer on the GPU, a draw of points inside
// transform feedback that rasterises nothing (the first frame skins it on the CPU, as it only
// becomes visible in that frame's culling). Direct3D 9 has no GPU skinning (its
// CreateGPUSkinningInfo gives null), so its renderers are skinned on the CPU and draw no such pass.
TEST(DemoD3D9, TheFramesDrawAsTheGLDevicesFramesCountedOutsideTheEngine)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_d3d9_gl_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path counts = root / "counts.txt";
    PlayerRun gl;
    KillOnExit guard{gl};
    gl.outputPath = root / "output.txt";
    gl.logPath = root / "player.log";
    // Headless (the player starts without a display server): the GL device renders into an EGL pbuffer.
    std::vector<std::string> env = {"LD_PRELOAD=" + std::string(QORVA_GL_DRAW_COUNTER), "QORVA_GL_DRAW_COUNT=" + counts.string(),
                                    "HOME=" + root.string()};
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        env.push_back(std::string("ASAN_OPTIONS=") + asan + ":verify_asan_link_order=0");
    else
        env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    const std::vector<std::string> args = {"-no-dialogs", "-frames", "3", "-screen-fullscreen", "0", "-screen-width", "640",
                                           "-screen-height", "480", "-screenshot", (root / "gl.png").string(), "-logFile", gl.logPath.string()};
    gl.pid = SpawnPlayer(fs::path(QORVA_DEMO_FOLDER) / "Demo", gl.outputPath, root, args, env);
    ASSERT_EQ(0, gl.Wait(120)) << gl.Output().substr(0, 3000);
    if (gl.Output().find("OPENGL LOG: Creating OpenGL") == std::string::npos)
        GTEST_SKIP() << "no GL core context here";
    struct GLFrame
    {
        unsigned draws = 0, feedback = 0;
    };
    std::vector<GLFrame> glFrames;
    {
        std::ifstream in(counts);
        std::string line;
        while (std::getline(in, line))
        {
            unsigned frame = 0;
            GLFrame f;
            ASSERT_EQ(3, std::sscanf(line.c_str(), "frame %u draws %u feedback %u", &frame, &f.draws, &f.feedback)) << line;
            glFrames.push_back(f);
        }
    }
    ASSERT_GE(glFrames.size(), 3u) << "the counter saw fewer frames than the three presented";

    D3D9Run d3d9("first", {}, fs::path(QORVA_DEMO_FOLDER), 3);
    ASSERT_EQ(d3d9.status, 0) << d3d9.log.substr(0, 3000);
    const std::vector<std::vector<TracedDraw>> frames = TracedFrames(d3d9.trace);
    ASSERT_GE(frames.size(), 3u);
    for (size_t f = 0; f < 3; ++f)
    {
        EXPECT_GT(glFrames[f].draws, 0u) << "frame " << f + 1;
        EXPECT_EQ(glFrames[f].draws - glFrames[f].feedback, frames[f].size())
            << "frame " << f + 1 << ": GL " << glFrames[f].draws << " draws (" << glFrames[f].feedback
            << " of them skinning) against Direct3D 9's";
        if (f == 0)
            EXPECT_EQ(0u, glFrames[f].feedback) << "the first frame skins on the CPU";
        else
            EXPECT_GT(glFrames[f].feedback, 0u) << "frame " << f + 1 << " skins on the GPU on GL";
    }
    fs::remove_all(root);
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!SolidClearGame().empty())
        fs::remove_all(SolidClearGame());
    return result;
}
