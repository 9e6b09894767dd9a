// The crash-reporting test game run as a user runs it: the demo written again by the tool with
// "--crash-game <base URL>" (crash reporting on, its event URL at the stand-in service the test
// started first on a port the kernel chose), run twice headless but interactive (no -batchmode)
// with the services address at the stand-in. The service must receive the hardware report once,
// the two distinct exceptions at once with counter 1 and the first one's two repeats at the quit;
// the second run sends no hardware report, and the player's registry file keeps the flag.

#include "TestGameSupport.h"

#include "Web/Tests/WebTestServer.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
struct Post
{
    std::string path, body;
};

std::vector<Post> Posts(const fs::path& file, size_t from = 0)
{
    std::vector<Post> posts;
    std::istringstream lines(ReadText(file));
    std::string line;
    for (size_t index = 0; std::getline(lines, line); ++index)
    {
        rapidjson::Document document;
        document.Parse(line.c_str());
        if (index < from || !document.IsObject() || std::string(document["method"].GetString()) != "POST")
            continue;
        posts.push_back({document["path"].GetString(), document["body"].GetString()});
    }
    return posts;
}

size_t LineCount(const fs::path& file)
{
    const std::string text = ReadText(file);
    return size_t(std::count(text.begin(), text.end(), '\n'));
}
}  // namespace

TEST(CrashReportsGame, ExceptionsAndTheHardwareReportReachTheStandInOnce)
{
    Scratch scratch("qorva_crash_game");
    const fs::path records = scratch.root / "records.jsonl";
    TestServerProcess service(QORVA_PYTHON3, QORVA_SERVICES_STAND_IN, records.string());
    ASSERT_GT(service.Port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(service.Port());
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--crash-game '" + base + "'")) << ReadText(scratch.root / "tool.out");
    const fs::path home = scratch.root / "home";
    std::vector<std::string> logs;
    auto run = [&]() {
        const fs::path log = scratch.root / ("run" + std::to_string(logs.size() + 1) + ".log");
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME QORVA_SERVICES_URL='" + base +
                                    "' HOME='" + home.string() + "' timeout 170 '" + (game / "Demo").string() +
                                    "' -no-dialogs -servicesSeenUrl '" + base + "/seen?types=crash:2' -logFile '" + log.string() +
                                    "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        logs.push_back(ReadText(log));
        return status;
    };

    ASSERT_EQ(0, run()) << logs.back() << ReadText(scratch.root / "player.out");
    EXPECT_NE(logs[0].find("DemoCrashProbe: the service has the reports: True"), std::string::npos) << logs[0];
    std::vector<std::pair<std::string, unsigned>> reports;
    size_t hardware = 0;
    for (const Post& post : Posts(records))
    {
        if (post.path == "/HWStats.cgi")
        {
            ++hardware;
            EXPECT_EQ(post.body.rfind("os=", 0), 0u) << post.body;
            EXPECT_NE(post.body.find("&projectId=qorva-crash-demo&"), std::string::npos) << post.body;
        }
        if (post.path != "/crash/qorva-crash-demo")
            continue;
        rapidjson::Document report;
        report.Parse(post.body.c_str());
        ASSERT_TRUE(report.IsObject()) << post.body;
        reports.push_back({report["message"].GetString(), report["counter"].GetUint()});
        EXPECT_STREQ(report["project_id"].GetString(), "qorva-crash-demo");
        EXPECT_NE(std::string(report["stack_trace"].GetString()), "") << post.body;
    }
    EXPECT_EQ(hardware, 1u);
    ASSERT_EQ(reports.size(), 3u);
    // The two distinct exceptions are sent at once, as two requests: the service may receive them in
    // either order.
    if (reports[0].first.find("crash probe: the second exception") != std::string::npos)
        std::swap(reports[0], reports[1]);
    EXPECT_NE(reports[0].first.find("crash probe: the first exception"), std::string::npos) << reports[0].first;
    EXPECT_EQ(reports[0].second, 1u);
    EXPECT_NE(reports[1].first.find("crash probe: the second exception"), std::string::npos) << reports[1].first;
    EXPECT_EQ(reports[1].second, 1u);
    EXPECT_NE(reports[2].first.find("crash probe: the first exception"), std::string::npos) << reports[2].first;
    EXPECT_EQ(reports[2].second, 2u);

    // The second run: no second hardware report; the flag is in the player's registry file.
    const size_t mark = LineCount(records);
    ASSERT_EQ(0, run()) << logs.back();
    for (const Post& post : Posts(records, mark))
        EXPECT_NE(post.path, "/HWStats.cgi");
    bool flagged = false;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.is_regular_file())
        {
            const std::string text = ReadText(entry.path());
            const size_t at = text.find("StandaloneStatsDone");
            flagged = flagged || (at != std::string::npos && text.find("yes", at) != std::string::npos);
        }
    EXPECT_TRUE(flagged);
}
