// The trigger walls test game run as a user runs it: the demo written again by the tool with
// "--trigger-walls-game", run headless by the real player twice, the second time with
// "-trigger-walls-churn" (300 bodies made and destroyed first, the unrelated objects made in the
// other order). Each bullet's enters and exits are held against the crossings computed here from its
// straight path (the distance from its centre to the wall's box against its radius, in double): each
// entered in the step its overlap begins and left in the step it ends, through the walls of
// 1 x 2 x 1000 as through the boxes of 1 x 2 x 1. The stay messages of every step come in the same
// order in both runs.
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kSteps = 150;
const double kRadius = double(0.1f), kShortHeight = 50;

struct Bullet
{
    double x, y, z, speed;
};

// One step's messages in their order: (kind, "receiver:other").
typedef std::vector<std::pair<std::string, std::string>> Messages;

struct GameRun
{
    std::vector<double> walls;
    std::vector<Bullet> bullets;
    std::map<int, Messages> steps;
    bool done = false;
};

// The words after `prefix` on every line that starts with it.
std::vector<std::string> Lines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
    {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size()));
    }
    return lines;
}

GameRun Parse(const std::string& text)
{
    GameRun run;
    run.done = text.find("DemoTriggerWalls: done") != std::string::npos;
    for (const std::string& line : Lines(text, "DemoTriggerWalls: wall "))
    {
        std::istringstream words(line);
        int w;
        std::string x;
        words >> w >> x >> x;
        EXPECT_EQ(w, (int)run.walls.size());
        run.walls.push_back(std::strtod(x.c_str(), nullptr));
    }
    for (const std::string& line : Lines(text, "DemoTriggerWalls: bullet "))
    {
        std::istringstream words(line);
        int k;
        std::string word, x, y, z, speed;
        words >> k >> word >> x >> y >> z >> word >> speed;
        EXPECT_EQ(k, (int)run.bullets.size());
        run.bullets.push_back({std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr), std::strtod(z.c_str(), nullptr),
                               std::strtod(speed.c_str(), nullptr)});
    }
    for (const std::string& line : Lines(text, "DemoTriggerWalls: step "))
    {
        std::istringstream words(line);
        int step;
        words >> step;
        Messages& messages = run.steps[step];
        std::string kind, pair;
        while (words >> kind >> pair)
            messages.emplace_back(kind, pair);
    }
    return run;
}

// The distance from p to the box of half extents h about c.
double PointBox(const double p[3], const double c[3], const double h[3])
{
    double sum = 0;
    for (int i = 0; i < 3; ++i)
    {
        const double out = std::max(0.0, std::fabs(p[i] - c[i]) - h[i]);
        sum += out * out;
    }
    return std::sqrt(sum);
}

// The enters and exits computed from the straight paths, step by step, each sorted; and how many
// crossings there are.
std::map<int, std::vector<std::string>> Crossings(const GameRun& run, bool longWalls, int& crossings, int& grazing)
{
    std::map<int, std::vector<std::string>> expected;
    crossings = grazing = 0;
    for (size_t k = 0; k < run.bullets.size(); ++k)
    {
        const Bullet& b = run.bullets[k];
        for (size_t w = 0; w < run.walls.size(); ++w)
        {
            const double centre[3] = {run.walls[w], longWalls ? 0.0 : kShortHeight, longWalls ? 0.0 : b.z};
            const double half[3] = {0.5, 1.0, longWalls ? 500.0 : 0.5};
            bool before = false;
            for (int n = 0; n <= kSteps; ++n)
            {
                const double p[3] = {b.x + b.speed * n, b.y + (longWalls ? 0.0 : kShortHeight), b.z};
                const double gap = PointBox(p, centre, half) - kRadius;
                EXPECT_GT(std::fabs(gap), 1e-4) << "bullet " << k << " step " << n << ": no position lies on the boundary";
                const bool now = gap <= 0;
                const std::string pair = std::string(longWalls ? "L" : "S") + std::to_string(k) + ":" + (longWalls ? "Long" : "Short") +
                                         std::to_string(w);
                if (now && !before)
                {
                    EXPECT_GT(n, 0) << "no bullet starts inside a wall";
                    expected[n].push_back("enter " + pair);
                    ++crossings;
                    grazing += std::fabs(b.y) > 1.0;
                }
                else if (!now && before)
                    expected[n].push_back("exit " + pair);
                before = now;
            }
        }
    }
    for (auto& step : expected)
        std::sort(step.second.begin(), step.second.end());
    return expected;
}
}  // namespace

class TriggerWallsGame : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        scratch = new Scratch("qorva_trigger_walls_game");
        const fs::path game = scratch->root / "game";
        ASSERT_EQ(0, testgame::MakeTestGame(*scratch, game, "--trigger-walls-game")) << ReadText(scratch->root / "tool.out");
        for (int i = 0; i < 2; ++i)
        {
            const fs::path log = scratch->root / (i == 0 ? "plain.log" : "churn.log");
            // The script quits after its steps; the time-out only ends a hung run.
            const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch->root / "home").string() + "' timeout 120 '" +
                                        (game / "Demo").string() + "' -batchmode -capture-framerate 50 " +
                                        (i == 1 ? "-trigger-walls-churn " : "") + "-logFile '" + log.string() + "' > '" +
                                        (scratch->root / "player.out").string() + "' 2>&1";
            ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch->root / "player.out");
            runs[i] = new GameRun(Parse(ReadText(log)));
            ASSERT_TRUE(runs[i]->done) << ReadText(log);
        }
    }
    static void TearDownTestSuite()
    {
        for (GameRun*& run : runs)
        {
            delete run;
            run = nullptr;
        }
        delete scratch;
    }
    void SetUp() override
    {
        for (GameRun* run : runs)
        {
            ASSERT_NE(run, nullptr);
            ASSERT_EQ(run->walls.size(), 5u);
            ASSERT_EQ(run->bullets.size(), 200u);
            ASSERT_EQ(run->steps.size(), (size_t)kSteps);
        }
    }
    static Scratch* scratch;
    static GameRun* runs[2];
};

Scratch* TriggerWallsGame::scratch = nullptr;
GameRun* TriggerWallsGame::runs[2] = {nullptr, nullptr};

// Every crossing of the long walls and of the short boxes is entered in the step its overlap begins
// and left in the step it ends, nothing else is heard; both volleys cross as often.
TEST_F(TriggerWallsGame, EveryCrossingIsEnteredAndLeftInItsStepThroughLongWallsAsThroughShortBoxes)
{
    int counts[2] = {0, 0};
    for (int volley = 0; volley < 2; ++volley)
    {
        const bool longWalls = volley == 0;
        SCOPED_TRACE(longWalls ? "walls of 1 x 2 x 1000" : "boxes of 1 x 2 x 1");
        int grazing = 0;
        const std::map<int, std::vector<std::string>> expected = Crossings(*runs[0], longWalls, counts[volley], grazing);
        EXPECT_GT(counts[volley], 600);
        EXPECT_GT(grazing, 200) << "bullets that only graze a wall's top or bottom face";
        for (int n = 1; n <= kSteps; ++n)
        {
            std::vector<std::string> heard;
            for (const auto& message : runs[0]->steps[n])
                if (message.first != "stay" && (message.second[0] == 'L') == longWalls)
                    heard.push_back(message.first + " " + message.second);
            std::sort(heard.begin(), heard.end());
            const auto it = expected.find(n);
            EXPECT_EQ(heard, it != expected.end() ? it->second : std::vector<std::string>()) << "step " << n;
        }
    }
    EXPECT_EQ(counts[0], counts[1]);
}

// The zones' stay messages of every step come in the same order after other allocations and
// another order of unrelated objects; so do the bullets' enters and exits (as sets they are the
// computed ones above).
TEST_F(TriggerWallsGame, StayMessagesComeInTheSameOrderAfterOtherAllocations)
{
    int stays = 0, crowded = 0;
    for (int n = 1; n <= kSteps; ++n)
    {
        Messages order[2];
        for (int i = 0; i < 2; ++i)
            for (const auto& message : runs[i]->steps[n])
                if (message.first == "stay")
                    order[i].push_back(message);
        EXPECT_EQ(order[0], order[1]) << "step " << n;
        stays += (int)order[0].size();
        std::map<std::string, int> perZone;
        for (const auto& message : order[0])
            ++perZone[message.second.substr(0, message.second.find(':'))];
        for (const auto& zone : perZone)
            crowded += zone.second >= 3;
    }
    EXPECT_GT(stays, 1000);
    EXPECT_GT(crowded, 100) << "steps where a zone holds three movers or more";
}
