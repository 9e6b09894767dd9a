// The script events test game run as a user runs it: the demo written again by the tool with
// "--script-events-game" and run by the real player. Headless, its log shows the scene manager's
// events in the order the engine raises them around two scenes (awake, loaded, start; the first
// scene unloaded and the second made active when the script loads it), the rect transform of the
// second scene asking for its driven properties, the component attributes applied by AddComponent
// and Destroy, and the script's own stack trace. In a window of a private Xvfb server, XTest moves
// and clicks the mouse over the box the script made and its behaviour logs the OnMouse* messages.
#include "Tests/TestGameSupport.h"

#include "Platform/Windows/Tests/XvfbServer.h"
#include "Runtime/WindowsPlayer/Tests/PlayerWindowTestSupport.h"

#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
// The position of each line in the log (npos when missing), for order checks.
std::vector<size_t> Positions(const std::string& log, const std::vector<std::string>& lines)
{
    std::vector<size_t> at;
    for (const std::string& line : lines)
        at.push_back(log.find("DemoScriptEvents: " + line + "\n"));
    return at;
}
}  // namespace

TEST(ScriptEventsGame, SceneEventsAttributesAndStackTraceReachTheScript)
{
    Scratch scratch("qorva_script_events");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--script-events-game")) << ReadText(scratch.root / "tool.out");
    const fs::path logFile = scratch.root / "events.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -batchmode -frames 10 -logFile '" + logFile.string() + "' > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << ReadText(logFile) << ReadText(scratch.root / "player.out");
    const std::string log = ReadText(logFile);

    // The scenes: each object wakes before its scene's loaded event, which comes before its Start.
    // The first scene loads at player start (loading mode 2) and becomes the active scene when its
    // integration ends, after its loaded event (during which it already answers as the active one).
    // The script's single load (mode 0) unloads it first; the second scene's rect transform asks for
    // its driven properties when it is loaded, before the behaviours on its object wake.
    const std::vector<std::string> order = {"awake Events",
                                            "loaded Events mode 2 active Events",
                                            "active (none) -> Events",
                                            "start Events",
                                            "unloaded Events",
                                            "reapply Panel",
                                            "awake Panel",
                                            "loaded EventsNext mode 0 active EventsNext",
                                            "active (none) -> EventsNext",
                                            "start Panel"};
    const std::vector<size_t> at = Positions(log, order);
    for (size_t i = 0; i < order.size(); ++i)
    {
        ASSERT_NE(std::string::npos, at[i]) << "missing \"" << order[i] << "\"\n" << log;
        if (i > 0)
        {
            EXPECT_LT(at[i - 1], at[i]) << "\"" << order[i - 1] << "\" should come before \"" << order[i] << "\"\n" << log;
        }
    }

    // RequireComponent adds the body and the collider first; the body cannot be destroyed while the
    // behaviour needs it.
    EXPECT_NE(std::string::npos, log.find("DemoScriptEvents: requires behaviour True body True collider True\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Can't remove Rigidbody because DemoNeedsBody (Script) depends on it")) << log;
    EXPECT_NE(std::string::npos, log.find("DemoScriptEvents: body kept True\n")) << log;
    // DisallowMultipleComponent: the second behaviour of the class is refused, and so is one of a
    // derived class (the behaviour already there is of the class that carries the attribute).
    EXPECT_NE(std::string::npos, log.find("DemoScriptEvents: single first True second False derived False\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Can't add 'DemoOnlyOne' to Events because a 'DemoOnlyOne' is already added to the game object!"))
        << log;
    EXPECT_NE(std::string::npos, log.find("Can't add 'DemoOnlyOneToo' to Events because a 'DemoOnlyOne' is already added to the game object!\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("DemoScriptEvents: trace starts at Start\n")) << log;
    // Headless, the mouse stays at the screen's corner, away from the box: no message reaches it.
    EXPECT_NE(std::string::npos, log.find("DemoScriptEvents: mouse target ready\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("DemoMouseTarget:")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}

// The player's search for the object under the mouse runs every frame of a game with mouse
// targets: it makes no garbage (a camera array a frame filled the managed heap's nursery, whose
// pages a long game then kept resident one by one).
TEST(ScriptEventsGame, TheSearchForTheObjectUnderTheMouseAllocatesNothing)
{
    Scratch scratch("qorva_script_events_mouse_search");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--script-events-game")) << ReadText(scratch.root / "tool.out");
    const fs::path logFile = scratch.root / "events.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -batchmode -frames 6 -stay-in-first-scene -mouse-search-allocations -logFile '" +
                                logFile.string() + "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << ReadText(logFile) << ReadText(scratch.root / "player.out");
    const std::string log = ReadText(logFile);
    const std::string line = "DemoScriptEvents: mouse search over ";
    const size_t at = log.find(line);
    ASSERT_NE(std::string::npos, at) << log;
    const std::string rest = log.substr(at + line.size(), log.find('\n', at) - at - line.size());
    int cameras = 0;
    long long bytes = -1;
    ASSERT_EQ(2, std::sscanf(rest.c_str(), "%d cameras allocated %lld bytes in 1000 frames", &cameras, &bytes)) << rest;
    EXPECT_GE(cameras, 1) << "the search has cameras to look through";
    EXPECT_EQ(0, bytes) << rest;
    EXPECT_EQ(std::string::npos, log.find("DemoMouseTarget:")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}

TEST(ScriptEventsGame, TheMouseOverTheBoxSendsItsMessagesUnderXvfb)
{
    XvfbServer server("1024x768x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    Scratch scratch("qorva_script_events_mouse");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--script-events-game")) << ReadText(scratch.root / "tool.out");
    const fs::path log = scratch.root / "player.log";
    testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                      {"-screen-width", "640", "-screen-height", "480", "-screen-fullscreen", "0", "-stay-in-first-scene",
                                       "-logFile", log.string()},
                                      nullptr, server.DisplayName().c_str());
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(nullptr, display);
    ASSERT_NE(0u, xtest::AnswerScreenSelector(display)) << ReadText(log);
    ASSERT_TRUE(xtest::WaitFor([&] { return ReadText(log).find("DemoScriptEvents: mouse target ready") != std::string::npos; }, 120))
        << ReadText(log);
    Window window = 0;
    ASSERT_TRUE(xtest::WaitFor([&] { return (window = xtest::FindTopLevel(display, "Qorva Demo")) != 0; }, 30));
    auto moveTo = [&](int x, int y) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
        XSync(display, False);
    };
    auto button = [&](bool down) {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XSync(display, False);
    };
    auto logged = [&](const char* line) {
        return xtest::WaitFor([&] { return ReadText(log).find(std::string("DemoMouseTarget: ") + line + "\n") != std::string::npos; }, 60);
    };
    // The box (2 units wide, 5 in front of the camera) covers the window's middle.
    moveTo(320, 240);
    EXPECT_TRUE(logged("enter")) << ReadText(log);
    EXPECT_TRUE(logged("over")) << ReadText(log);
    button(true);
    EXPECT_TRUE(logged("down")) << ReadText(log);
    EXPECT_TRUE(logged("drag")) << ReadText(log);
    button(false);
    EXPECT_TRUE(logged("up")) << ReadText(log);
    EXPECT_TRUE(logged("up as button")) << ReadText(log);
    // Off the box: it is left; a press and release there (the script logs the release) reach
    // nothing. Back over the box, it is entered again; the box saw one press in all.
    moveTo(20, 20);
    EXPECT_TRUE(xtest::WaitFor([&] { return ReadText(log).find("DemoMouseTarget: exit after ") != std::string::npos; }, 60)) << ReadText(log);
    auto count = [](const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    };
    button(true);
    button(false);
    EXPECT_TRUE(xtest::WaitFor([&] { return count(ReadText(log), "DemoScriptEvents: button released\n") == 2; }, 60)) << ReadText(log);
    moveTo(320, 240);
    EXPECT_TRUE(xtest::WaitFor([&] { return count(ReadText(log), "DemoMouseTarget: enter\n") == 2; }, 60)) << ReadText(log);
    const std::string text = ReadText(log);
    EXPECT_EQ(1u, count(text, "DemoMouseTarget: down\n")) << text;
    EXPECT_EQ(1u, count(text, "DemoMouseTarget: up as button\n")) << text;
    XCloseDisplay(display);
}
