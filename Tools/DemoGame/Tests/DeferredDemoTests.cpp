// The deferred test game end to end: the demo tool writes it ("--deferred"), the real player runs it
// headless once. Its camera renders on the deferred shading path (DemoDeferredSettings.h): the lit
// objects through the G-buffer, a directional light whose two cascades (collected to screen space) and
// a spot light whose shadow map a quad drawn only into shadow maps fills (its light shaped by its cookie,
// a checker of alpha), a point light inside the view
// and one crossing the near plane, through the
// graphics settings' deferred shading shader, the final pass, then the quad without a DEFERRED pass
// drawn forward against the G-buffer's depth. A panel drawn with the demo's Standard shader is
// lightmapped (its LIGHTMAP_ON DEFERRED variant decodes the scene's RGBM lightmap); a mixed light lights
// the ground around it but not the panel (the G-buffer stencil), a baked-only light nothing. The shot equals within 2 per channel the picture a plain
// GL program draws with the same GLSL (but for a few pixels on the shadow's outline). Then the camera
// asks for depth and motion vectors, the camera, the wall and the panel move, and an effect shows the camera's
// motion-vector texture: camera motion rebuilt from the deferred depth, the wall's own motion over it
// (the built-in shader's object pass), the panel's (its Standard shader's MOTIONVECTORS pass);
// shot 1 equals the plain GL program's texture for the same previous and current matrices. Then the
// camera asks for its depth-normals texture instead and the effect shows that (shot 2): the G-buffer's
// depth and normals combined by "Hidden/Internal-CombineDepthNormals", the forward quad added by the
// graphics settings' depth-normals shader against the camera's depth. Last the camera, the wall and the
// panel move back, the effect is turned off, and a monitor camera at the camera's first place renders on
// the same path into a render texture, which a screen quad in the camera's view shows (shot 3): it equals
// the first frame's plain GL picture with the screen drawn over it, textured with the plain GL program's
// own picture of that view; then the effect shows the monitor's target over the whole picture (shot 4):
// it equals the first frame's picture. With "--deferred-reflections" the default reflection and two
// probes are added to the lighting first.
#include "TestGameSupport.h"

#include "../DemoDeferredSettings.h"
#include "DemoPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Xlib last: its macros (None, Bool) would break the headers above.
#include "Platform/Windows/Tests/XvfbServer.h"
#include "WindowsPlayer/Tests/PlayerWindowTestSupport.h"

namespace fs = std::filesystem;
using demopictures::Picture;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kTolerance = 2;
// The spot light's shadow outline: a pixel whose surface lies within a last-bit difference of a
// shadow-map texel's edge may compare the other way in the engine and in the plain GL program (their
// matrices are computed apart); a missing or misplaced shadow changes hundreds of pixels.
const unsigned kShadowOutlinePixels = 40;

const int kShots = 5;

struct GameRun
{
    Picture shots[kShots];
    std::string log;
    std::string failure;
    fs::path root;
    bool windowed = false;  // run in a window of a private Xvfb server
    bool selectorAnswered = false;  // there: its screen selector was found and answered
};

// Runs the player's command line in a window of the server: the screen selector the game's settings
// show is answered with Return, as a player would; answers the exit status (the command's own timeout
// bounds the wait).
int RunInXvfbWindow(const XvfbServer& server, const std::string& command, bool& selectorAnswered)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return -1;
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    Window selector = 0;
    if (display != nullptr && xtest::WaitFor([&] { return (selector = xtest::FindTopLevel(display, "Qorva Demo Configuration")) != 0; }, 60))
    {
        XEvent key{};
        key.xkey.type = KeyPress;
        key.xkey.window = selector;
        key.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym("Return"));
        key.xkey.same_screen = True;
        selectorAnswered = XSendEvent(display, selector, False, KeyPressMask, &key) != 0;
        XFlush(display);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (display != nullptr)
        XCloseDisplay(display);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The game as the tool writes it with the option ("--deferred", or "--legacy-deferred" for the camera
// on the legacy deferred lighting path), run once: headless, or in a window of a private Xvfb server
// when asked and Xvfb is installed.
GameRun RunGameWith(const std::string& option, const std::string& name, bool inXvfbWindow = false)
{
    Scratch scratch(name);
    GameRun run;
    run.root = scratch.root;
    const fs::path game = scratch.root / "game";
    if (testgame::MakeTestGame(scratch, game, option) != 0)
    {
        run.failure = "tool: " + ReadText(scratch.root / "tool.out");
        return run;
    }
    std::unique_ptr<XvfbServer> server;
    if (inXvfbWindow)
    {
        server = std::make_unique<XvfbServer>("1024x768x24");
        if (!server->Ready())
            server.reset();
    }
    run.windowed = server != nullptr;
    const std::string environment = server ? "env -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME DISPLAY=" + server->DisplayName() + " LIBGL_ALWAYS_SOFTWARE=1"
                                           : std::string("env -u DISPLAY -u WAYLAND_DISPLAY");
    const fs::path prefix = scratch.root / "shot", log = scratch.root / "deferred.log";
    const std::string command = environment + " HOME='" + (scratch.root / "home").string() + "' timeout 170 '" + (game / "Demo").string() +
                                "' -screen-width " + std::to_string(demodeferred::kPictureWidth) + " -screen-height " +
                                std::to_string(demodeferred::kPictureHeight) + (server ? " -screen-fullscreen 0" : "") + " -deferred-shots '" +
                                prefix.string() + "' -logFile '" + log.string() + "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
    const int status = server ? RunInXvfbWindow(*server, command, run.selectorAnswered) : std::system(command.c_str());
    run.log = ReadText(log);
    if (status != 0)
        run.failure = "player: " + run.log + ReadText(scratch.root / "player.out");
    for (int k = 0; k < kShots; ++k)
        if (!demopictures::ReadPng(prefix.string() + std::to_string(k) + ".png", run.shots[k]))
            run.failure += "no shot " + std::to_string(k) + "\n";
    return run;
}

const GameRun& RunGame()
{
    static const GameRun run = RunGameWith("--deferred", "qorva_deferred_game");
    return run;
}

// The plain GL reference of a mode ("", "motion", "legacy", "hdr", "reflections", "depth-normals",
// "legacy-depth-normals" or "mixed-unmasked").
Picture Reference(const std::string& mode);

// The monitor shot's plain GL reference: the mode's picture with the monitor screen showing the
// reference picture of the monitor's mode (the monitor camera's view, drawn on its own path).
Picture MonitorReference(const std::string& mode, const std::string& monitorMode);

// The monitor screen shows a picture: the monitor shot differs from the frame without the screen over
// most of the screen's pixels (about 104 x 78).
void ExpectTheScreenShows(const Picture& shot, const Picture& withoutScreen)
{
    const demopictures::Difference d = demopictures::Compare(shot, withoutScreen, kTolerance);
    EXPECT_GT(d.beyond, 3000u) << "the monitor screen: " << d.Describe();
    EXPECT_LT(d.beyond, 10000u) << "the monitor screen: " << d.Describe();
}

// The depth-normals shot: the background keeps the clear value, the forward quad (a leftover of the
// deferred loop) lies nearer than the wall beside it, the ground faces up where the wall faces the camera.
void ExpectDepthNormalsShotShowsTheScene(const Picture& shot)
{
    const auto at = [&](int x, int y) { return &shot.rgb[(size_t(y) * shot.width + x) * 3]; };
    EXPECT_NEAR(at(2, 2)[0], 128, 1) << "the background";
    EXPECT_NEAR(at(2, 2)[2], 255, 1) << "the background";
    EXPECT_LT(at(200, 132)[2] + 8, at(240, 132)[2]) << "the forward quad before the wall";
    EXPECT_GT(at(160, 220)[1], at(160, 100)[1] + 30) << "the ground faces up";
}

// The plain GL program's picture for its arguments, drawn once into the references' folder as <name>.png.
fs::path ReferencePicture(const std::string& name, const std::string& arguments, Picture& picture)
{
    static Scratch scratch("qorva_deferred_reference");
    const fs::path out = scratch.root / (name + ".png");
    if (demopictures::ReadPng(out.string(), picture))
        return out;
    const std::string command = std::string("env -u DISPLAY ") + QORVA_DEFERRED_REFERENCE_RENDERER + " '" + out.string() + "' '" +
                                QORVA_DEMO_SCENE_DESCRIPTION + "' " + arguments;
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    EXPECT_TRUE(demopictures::ReadPng(out.string(), picture)) << out;
    return out;
}

Picture Reference(const std::string& mode)
{
    Picture picture;
    ReferencePicture("reference" + mode, mode, picture);
    return picture;
}

Picture MonitorReference(const std::string& mode, const std::string& monitorMode)
{
    Picture view, picture;
    const fs::path viewPath = ReferencePicture("reference" + monitorMode, monitorMode, view);
    ReferencePicture("reference" + mode + "-monitor" + monitorMode, "'" + mode + "' --monitor '" + viewPath.string() + "'", picture);
    return picture;
}
}  // namespace

TEST(DeferredGame, DeferredShadingAndMotionVectorsEqualThePlainGLReference)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    for (const char* absent : {"drawn with the error shader", "opaque objects are drawn forward", "Invalid pass number",
                               "needs to have at least", "no forward render loop", "Shader compilation failed", "Unsupported"})
        EXPECT_EQ(std::string::npos, run.log.find(absent)) << absent << "\n" << run.log;
    for (const char* line :
         {"DemoDeferredDriver: shot 0", "DemoDeferredDriver: shot 1", "DemoDeferredDriver: shot 2", "DemoDeferredDriver: shot 3", "DemoDeferredDriver: shot 4"})
        EXPECT_NE(std::string::npos, run.log.find(line)) << line << "\n" << run.log;
    const Picture expected[kShots] = {Reference(""), Reference("motion"), Reference("depth-normals"), MonitorReference("", ""), Reference("")};
    for (int k = 0; k < kShots; ++k)
    {
        SCOPED_TRACE("shot " + std::to_string(k));
        ASSERT_EQ(demodeferred::kPictureWidth, run.shots[k].width);
        ASSERT_EQ(demodeferred::kPictureHeight, run.shots[k].height);
        const demopictures::Difference d = demopictures::Compare(run.shots[k], expected[k], kTolerance);
        EXPECT_TRUE(d.sameSize);
        EXPECT_LE(d.beyond, k == 1 || k == 2 ? 0u : kShadowOutlinePixels) << d.Describe();
    }
    // The caster's shadow on the ground under the spot light, the lit ground beside it.
    const auto lit = [&](int x, int y) { return run.shots[0].rgb[(size_t(y) * run.shots[0].width + x) * 3]; };
    EXPECT_LT(lit(150, 154) + 16, lit(150, 162)) << "the spot light's shadow";
    // The caster's shadow from the sun, a thin band on the ground behind the spot light's.
    EXPECT_LT(lit(168, 148) + 40, lit(168, 146)) << "the sun's shadow";
    // The mixed light kept off the lightmapped panel: the picture with it on the panel too differs there.
    const demopictures::Difference unmasked = demopictures::Compare(run.shots[0], Reference("mixed-unmasked"), kTolerance);
    EXPECT_GT(unmasked.beyond, 400u) << "the mixed light on the lightmapped panel: " << unmasked.Describe();
    // The motion shot: the static ground moves only with the camera, the wall with both; the camera's
    // step makes every pixel move.
    const auto at = [&](int x, int y) { return &run.shots[1].rgb[(size_t(y) * run.shots[1].width + x) * 3]; };
    EXPECT_NE(at(160, 200)[0], at(160, 100)[0]) << "the wall moved further than the ground";
    EXPECT_NE(at(160, 200)[0], 128) << "the camera moved";
    EXPECT_GT(at(100, 115)[1], at(60, 130)[1] + 20) << "the panel moved up, the background only with the camera";
    ExpectDepthNormalsShotShowsTheScene(run.shots[2]);
    ExpectTheScreenShows(run.shots[3], expected[0]);
}

// The same scene on the legacy deferred lighting path: the normals base pass, the lights into the light
// buffer with the legacy shader's passes, every object again with its final pass; the forward quad a
// leftover. The motion shot reads the depth resolved from the base pass and equals the same texture.
// This game runs in a window of a private Xvfb server (GLX, the window's own frame buffer) when Xvfb is
// installed: its shots equal the same references as headless shots do (the monitor shot included: the
// monitor camera's legacy deferred view on the screen quad of the window's frame).
TEST(DeferredGame, LegacyDeferredLightingEqualsThePlainGLReference)
{
    const GameRun run = RunGameWith("--legacy-deferred", "qorva_legacy_deferred_game", true);
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    if (!run.windowed)
        std::printf("Xvfb is not installed: the legacy deferred game ran headless\n");
    else
        EXPECT_TRUE(run.selectorAnswered) << "the game's screen selector on the Xvfb server";
    for (const char* absent : {"drawn with the error shader", "Invalid pass number", "needs to have at least", "no forward render loop",
                               "Shader compilation failed", "Unsupported"})
        EXPECT_EQ(std::string::npos, run.log.find(absent)) << absent << "\n" << run.log;
    const Picture expected[kShots] = {Reference("legacy"), Reference("motion"), Reference("legacy-depth-normals"),
                                      MonitorReference("legacy", "legacy"), Reference("legacy")};
    for (int k = 0; k < kShots; ++k)
    {
        SCOPED_TRACE("shot " + std::to_string(k));
        const demopictures::Difference d = demopictures::Compare(run.shots[k], expected[k], kTolerance);
        EXPECT_TRUE(d.sameSize);
        EXPECT_LE(d.beyond, k == 1 || k == 2 ? 0u : kShadowOutlinePixels) << d.Describe();
    }
    ExpectDepthNormalsShotShowsTheScene(run.shots[2]);
    ExpectTheScreenShows(run.shots[3], expected[0]);
}

// The same scene with an HDR camera: its target is the lighting buffer (the lit pass's ambient, the
// panel's baked light through the Standard shader's QORVA_HDR_ON LIGHTMAP_ON variant, the lights added
// with One One), no final pass; the shot equals the plain GL program's half-float frame
// copied into 8 bits. The monitor camera (without HDR) shows the plain deferred shading picture.
TEST(DeferredGame, HDRDeferredShadingEqualsThePlainGLReference)
{
    const GameRun run = RunGameWith("--deferred-hdr", "qorva_deferred_hdr_game");
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    for (const char* absent : {"drawn with the error shader", "Invalid pass number", "needs to have at least", "render without HDR",
                               "Shader compilation failed"})
        EXPECT_EQ(std::string::npos, run.log.find(absent)) << absent << "\n" << run.log;
    const demopictures::Difference d = demopictures::Compare(run.shots[0], Reference("hdr"), kTolerance);
    EXPECT_TRUE(d.sameSize);
    EXPECT_LE(d.beyond, kShadowOutlinePixels) << d.Describe();
    // The monitor camera renders without HDR: its screen in the HDR frame shows the plain deferred
    // shading picture.
    const demopictures::Difference monitor = demopictures::Compare(run.shots[3], MonitorReference("hdr", ""), kTolerance);
    EXPECT_LE(monitor.beyond, kShadowOutlinePixels) << "the monitor camera: " << monitor.Describe();
    ExpectTheScreenShows(run.shots[3], Reference("hdr"));
    const demopictures::Difference monitorView = demopictures::Compare(run.shots[4], Reference(""), kTolerance);
    EXPECT_LE(monitorView.beyond, kShadowOutlinePixels) << "the monitor camera's target: " << monitorView.Describe();
}

// The same scene with deferred reflections: the default reflection's cube map over every object pixel,
// the larger probe, then the smaller one blended over it (equal importance), added into the lighting
// buffer before the lights; the shot equals the plain GL program's. Against the scene without them:
// the smaller (green) probe's box on the ground gains more green than red, the larger (red) probe's box
// on the wall more red than green, the background nothing.
TEST(DeferredGame, DeferredReflectionsEqualThePlainGLReference)
{
    const GameRun run = RunGameWith("--deferred-reflections", "qorva_deferred_reflections_game");
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    for (const char* absent : {"drawn with the error shader", "Invalid pass number", "needs to have at least", "Failed to create RenderTexture"})
        EXPECT_EQ(std::string::npos, run.log.find(absent)) << absent << "\n" << run.log;
    for (int k : {0, 3, 4})
    {
        SCOPED_TRACE("shot " + std::to_string(k));
        const demopictures::Difference d =
            demopictures::Compare(run.shots[k], k == 3 ? MonitorReference("reflections", "reflections") : Reference("reflections"), kTolerance);
        EXPECT_TRUE(d.sameSize);
        EXPECT_LE(d.beyond, kShadowOutlinePixels) << d.Describe();
    }
    const GameRun& plain = RunGame();
    ASSERT_TRUE(plain.failure.empty()) << plain.failure;
    const auto gain = [&](int x, int y, int channel) {
        const size_t at = (size_t(y) * run.shots[0].width + x) * 3 + channel;
        return int(run.shots[0].rgb[at]) - int(plain.shots[0].rgb[at]);
    };
    EXPECT_GT(gain(200, 155, 1), gain(200, 155, 0) + 10) << "the smaller probe on the ground";
    EXPECT_GT(gain(100, 100, 0), gain(100, 100, 1) + 20) << "the larger probe on the wall";
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(0, gain(250, 100, c)) << "the background";
}

// The demo itself with its main and monitor cameras on a deferred path, as the demo tool writes it
// with "--main-camera-deferred" (deferred shading) or "--main-camera-legacy-deferred" (legacy deferred
// lighting): its Standard objects go through the path's geometry pass (DEFERRED, or PREPASSBASE then
// PREPASSFINAL), the sun (its cascades collected from the G-buffer's depth) and the point light through
// the deferred light passes; the mirror, the panes, the skybox and the halo are drawn forward after them
// (without fog on deferred shading). The shot of frame 10 equals the plain GL program's picture of the
// demo's scene drawn the same way ("--gbuffer") in all but 0.5 % of its pixels, as the forward demo's
// does, and differs from the forward picture (the lights of the deferred passes fall off otherwise).
TEST(DeferredGame, TheDemoOnBothDeferredPathsEqualsItsPlainGLPicture)
{
    const int width = 640, height = 480;
    struct Path
    {
        const char* option;
        int path;
        bool fog;
    };
    for (const Path& path : {Path{"--main-camera-deferred", 3, false}, Path{"--main-camera-legacy-deferred", 2, true}})
    {
        SCOPED_TRACE(path.option);
        Scratch scratch(std::string("qorva_deferred_demo") + (path.fog ? "_legacy" : ""));
        const fs::path game = scratch.root / "game", shot = scratch.root / "shot.png", log = scratch.root / "player.log";
        ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, path.option)) << ReadText(scratch.root / "tool.out");
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME='" + (scratch.root / "home").string() +
                                    "' timeout 170 '" + (game / "Demo").string() + "' -screen-width " + std::to_string(width) +
                                    " -screen-height " + std::to_string(height) + " -frames 10 -screenshot '" + shot.string() +
                                    "' -logFile '" + log.string() + "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
        const std::string text = ReadText(log);
        for (const char* absent : {"drawn with the error shader", "opaque objects are drawn forward", "Invalid pass number",
                                   "Shader compilation failed", "Screenspace cascaded shadow map support is disabled"})
            EXPECT_EQ(std::string::npos, text.find(absent)) << absent << "\n" << text;
        const auto reference = [&](bool gbuffer) {
            const fs::path out = scratch.root / (gbuffer ? "gbuffer.png" : "forward.png");
            const std::string draw = std::string("env -u DISPLAY ") + QORVA_DEMO_REFERENCE_RENDERER + " '" + QORVA_DEMO_SCENE_DESCRIPTION + "' " +
                                     std::to_string(width) + " " + std::to_string(height) + " 10 '" + out.string() + "'" +
                                     (path.fog ? "" : " --no-fog") + (gbuffer ? " --gbuffer " + std::to_string(path.path) : std::string());
            EXPECT_EQ(0, std::system(draw.c_str())) << draw;
            Picture picture;
            EXPECT_TRUE(demopictures::ReadPng(out.string(), picture)) << out;
            return picture;
        };
        Picture player;
        ASSERT_TRUE(demopictures::ReadPng(shot.string(), player)) << shot;
        const demopictures::Difference d = demopictures::Compare(player, reference(true), kTolerance);
        EXPECT_TRUE(d.sameSize);
        EXPECT_LE(d.ShareBeyond(), 0.005) << d.Describe();
        const demopictures::Difference forward = demopictures::Compare(player, reference(false), kTolerance);
        EXPECT_GT(forward.ShareBeyond(), 0.01) << "lit by the deferred light passes, not the forward ones: " << forward.Describe();
    }
}
