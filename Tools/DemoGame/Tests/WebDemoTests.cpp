// The web test game run as a user runs it: the demo written again by the tool with "--web-game",
// run headless by the real player with "-webTestUrl" naming the recording server (Python's
// http.server on a loopback port the kernel chose). The probe's coroutine sends a GET and a form
// POST; the player's log must show their status, bodies and header, and the server must have
// recorded both requests as sent.

#include "TestGameSupport.h"

#include "Web/Tests/WebTestServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
}  // namespace

TEST(WebGame, TheProbesGetAndFormPostReachTheServerAndTheirAnswersTheLog)
{
    Scratch scratch("qorva_web_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--web-game")) << ReadText(scratch.root / "tool.out");

    const fs::path records = scratch.root / "records.jsonl";
    TestServerProcess server(QORVA_PYTHON3, QORVA_WEB_TEST_SERVER, records.string());
    ASSERT_GT(server.Port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    const fs::path log = scratch.root / "web.log";
    // The probe quits once both answers are logged; the time-out only ends a hung run.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -batchmode -webTestUrl '" + base + "' -logFile '" + log.string() +
                                "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    EXPECT_NE(text.find("DemoWebProbe: GET done True error none status 200 header X-Test-Header=present body 'hello from the test server'"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("DemoWebProbe: POST done True error none status 200 body 'echo:player=qorva&score=42'"), std::string::npos)
        << text;
    // The legacy downloads, each yielded by the coroutine: the text, the server's 3x2 PNG and the 404.
    EXPECT_NE(text.find("DemoWebProbe: WWW text done True error none bytes 26 text 'hello from the test server'"), std::string::npos)
        << text;
    EXPECT_NE(text.find("DemoWebProbe: WWW image done True error none texture 3x2"), std::string::npos) << text;
    EXPECT_NE(text.find("DemoWebProbe: WWW missing done True error '404 Not Found'"), std::string::npos) << text;

    // The server's record: the GET, then the POST with its form body and content type.
    const std::string recorded = ReadText(records);
    EXPECT_NE(recorded.find("\"requestline\": \"GET /text HTTP/1.1\""), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\"requestline\": \"POST /form HTTP/1.1\""), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("[\"Content-Type\", \"application/x-www-form-urlencoded\"]"), std::string::npos) << recorded;
    EXPECT_LT(recorded.find("GET /text"), recorded.find("POST /form"));
    EXPECT_NE(recorded.find("\"requestline\": \"GET /image/png HTTP/1.1\""), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\"requestline\": \"GET /missing HTTP/1.1\""), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("[\"X-Qorva-Version\", \""), std::string::npos) << recorded;
}
