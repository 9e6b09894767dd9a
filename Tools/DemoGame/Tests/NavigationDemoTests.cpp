// The navigation content as a user meets it: the demo's files hold the area table (file id 16 of
// "globalgamemanagers"), the scene's NavMeshSettings, its NavMeshData and a standing agent, all
// read by the independent reader; the real player loads the demo without a navigation message
// (the agent joins the crowd silently), and the
// navigation test game's scenes (another walkableRadius loaded additively, a version-15 tile, two
// tiles on one cell) each log their message exactly once; its walking agents take the corners an
// independent Python funnel computes over the walkway, two crossing agents keep apart and arrive,
// and a lone agent keeps to its path's line and stops on its destination; an agent on the island
// climbs the scene's OffMeshLink to a raised platform, flagged on the link for the frames the
// traversal takes and on its line throughout, and stops on the platform; an agent whose straight
// way a moving obstacle crosses keeps clear of it and still arrives; and the NavMesh queries a
// script asks of the scene's mesh (paths, raycasts, nearest positions and edges, the triangles)
// get the answers of an independent model built on the navigation tests' path model, and an agent
// and an obstacle added at run time size themselves to their renderer's bounds; a standing carving box
// is cut out of the mesh and an agent walks round it, its path and raycast showing the hole until
// the box is disabled (checked with shapely).

#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>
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
int Count(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

int CountLines(const std::string& text, const std::string& needle)
{
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

// Runs the player of `game` headless and returns its log.
std::string RunPlayer(const Scratch& scratch, const fs::path& game, const std::string& options)
{
    const fs::path log = scratch.root / "player.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 120 '" +
                                (game / "Demo").string() + "' -batchmode " + options + " -logFile '" + log.string() + "' > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    EXPECT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
    return ReadText(log);
}

struct Point
{
    float x, y, z;
};

float Distance2D(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.z - b.z); }

float DistanceToPolyline(const Point& p, const std::vector<Point>& line)
{
    float best = INFINITY;
    for (size_t i = 0; i + 1 < line.size(); ++i)
    {
        const float dx = line[i + 1].x - line[i].x, dz = line[i + 1].z - line[i].z;
        const float len2 = dx * dx + dz * dz;
        float t = len2 > 0.0f ? ((p.x - line[i].x) * dx + (p.z - line[i].z) * dz) / len2 : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        best = std::min(best, std::hypot(p.x - (line[i].x + t * dx), p.z - (line[i].z + t * dz)));
    }
    return best;
}

// What one walker logged: its path's corners, its positions by frame, path status and link flag.
struct WalkerLog
{
    std::vector<Point> corners;
    std::map<int, Point> positions;
    int badStatus = 0;
    int onLink = 0;
    bool arrived = false;
};

std::map<int, WalkerLog> ReadWalkers(const std::string& log)
{
    std::map<int, WalkerLog> walkers;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
    {
        int id = 0, frame = 0, status = 0, link = 0, count = 0, used = 0;
        Point p{};
        if (std::sscanf(line.c_str(), "DemoNavigationWalker walker%d: frame %d position %f %f %f status %d link %d", &id, &frame, &p.x, &p.y,
                        &p.z, &status, &link) == 7)
        {
            WalkerLog& w = walkers[id];
            w.positions[frame] = p;
            w.badStatus += status != 0;
            w.onLink += link != 0;
        }
        else if (std::sscanf(line.c_str(), "DemoNavigationWalker walker%d: corners %d %n", &id, &count, &used) == 2)
        {
            const char* at = line.c_str() + used;
            for (int k = 0; k < count; ++k)
            {
                int n = 0;
                if (std::sscanf(at, " %f %f %f%n", &p.x, &p.y, &p.z, &n) != 3)
                    break;
                walkers[id].corners.push_back(p);
                at += n;
                while (*at == ' ' || *at == '|')
                    ++at;
            }
        }
        else if (std::sscanf(line.c_str(), "DemoNavigationWalker walker%d: arrived", &id) == 1)
            walkers[id].arrived = true;
    }
    return walkers;
}

// The Python funnel's corners from start to end over the walkway.
std::vector<Point> FunnelCorners(const Point& start, const Point& end)
{
    char arguments[160];
    std::snprintf(arguments, sizeof(arguments), " %g %g %g %g", start.x, start.z, end.x, end.z);
    const std::string command = std::string("python3 '") + QORVA_NAVIGATION_FUNNEL + "'" + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<Point> corners;
    Point p{};
    while (pipe != nullptr && std::fscanf(pipe, "%f %f %f", &p.x, &p.y, &p.z) == 3)
        corners.push_back(p);
    if (pipe != nullptr)
    {
        EXPECT_EQ(0, pclose(pipe));
    }
    return corners;
}

// The independent reader's listing of `data`'s globalgamemanagers and level0; its status must be 0.
std::string ReadIndependently(const fs::path& data)
{
    const std::string command = std::string("python3 '") + QORVA_DEMO_READER + "' '" + (data / "globalgamemanagers").string() + "' '" +
                                (data / "level0").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    size_t n;
    while (pipe != nullptr && (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, n);
    if (pipe != nullptr)
    {
        EXPECT_EQ(0, pclose(pipe)) << output;
    }
    return output;
}

// The lines of `log` that hold `prefix`, with the prefix and what stands before it cut off.
std::vector<std::string> LinesAfter(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
    {
        const size_t at = line.find(prefix);
        if (at != std::string::npos)
            lines.push_back(line.substr(at + prefix.size()));
    }
    return lines;
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

const char* const kMessages[] = {"Loading NavMesh failed - wrong format. Please rebake the NavMesh.",
                                 "Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.",
                                 "Loading NavMesh tile #1 failed. Error code: 80000000"};
}  // namespace

TEST(NavigationDemo, TheDemoCarriesItsNavigationDataAndLoadsItSilently)
{
    const std::string output = ReadIndependently(fs::path(QORVA_DEMO_FOLDER) / "Demo_Data");
    EXPECT_NE(output.find("object 16 class 126 "), std::string::npos) << output;
    EXPECT_EQ(Count(output, " class 196 "), 1) << output;
    EXPECT_EQ(Count(output, " class 238 "), 1) << output;
    EXPECT_EQ(Count(output, " class 195 "), 1) << output;  // the standing agent, its stored form read independently
    EXPECT_EQ(output.find("MISMATCH"), std::string::npos) << output;

    Scratch scratch("qorva_navigation_demo");
    const std::string log = RunPlayer(scratch, QORVA_DEMO_FOLDER, "-frames 5");
    EXPECT_NE(log.find("DemoMover: runtime initialize after scene load"), std::string::npos) << log;
    EXPECT_EQ(log.find("NavMesh"), std::string::npos) << log;
}

TEST(NavigationDemo, EachSceneOfTheTestGameLogsItsLoadFailureOnce)
{
    Scratch scratch("qorva_navigation_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--navigation")) << ReadText(scratch.root / "tool.out");
    const std::string log = RunPlayer(scratch, game, "");
    for (const char* message : kMessages)
        EXPECT_EQ(Count(log, message), 1) << message << "\n" << log;
    // The scenes came in the order their loaders ask for, the last one quit the game.
    const size_t additive = log.find("DemoNavigationLoader: next 2 single");
    const size_t other = log.find(kMessages[1]);
    const size_t old = log.find(kMessages[0]);
    const size_t shared = log.find(kMessages[2]);
    ASSERT_NE(additive, std::string::npos) << log;
    EXPECT_LT(other, old);
    EXPECT_LT(old, shared);
    EXPECT_NE(log.find("DemoNavigationLoader: next -1 single"), std::string::npos) << log;
    EXPECT_EQ(CountLines(log, "NavMesh"), 3) << log;
}

TEST(NavigationDemo, AgentsWalkTheFunnelPathsCrossWithoutTouchingAndStopOnTheirDestinations)
{
    Scratch scratch("qorva_navigation_walkers");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--navigation")) << ReadText(scratch.root / "tool.out");
    const std::string log = RunPlayer(scratch, game, "");
    std::map<int, WalkerLog> walkers = ReadWalkers(log);
    ASSERT_EQ(walkers.size(), 5u) << log;
    // Start, destination: two crossing each other's way, then one alone.
    const Point ends[3][2] = {{{3, 0, -3}, {-3, 0, 3}}, {{-3, 0, 3}, {3, 0, -3}}, {{1, 0, -3}, {-3, 0, 1}}};
    for (int id = 0; id < 3; ++id)
    {
        const WalkerLog& w = walkers[id];
        const std::vector<Point> funnel = FunnelCorners(ends[id][0], ends[id][1]);
        ASSERT_EQ(funnel.size(), 3u);
        ASSERT_EQ(w.corners.size(), funnel.size()) << "walker " << id << "\n" << log;
        for (size_t k = 0; k < funnel.size(); ++k)
        {
            EXPECT_NEAR(w.corners[k].x, funnel[k].x, 1e-4f) << "walker " << id << " corner " << k;
            EXPECT_NEAR(w.corners[k].y, funnel[k].y, 1e-4f) << "walker " << id << " corner " << k;
            EXPECT_NEAR(w.corners[k].z, funnel[k].z, 1e-4f) << "walker " << id << " corner " << k;
        }
        ASSERT_FALSE(w.positions.empty());
        EXPECT_TRUE(w.arrived) << "walker " << id;
        EXPECT_LT(Distance2D(w.positions.rbegin()->second, ends[id][1]), 0.01f) << "walker " << id;
        EXPECT_EQ(w.badStatus, 0) << "walker " << id;
        EXPECT_EQ(w.onLink, 0) << "walker " << id;
        if (id == 2)
        {
            for (const auto& frame : w.positions)
                EXPECT_LT(DistanceToPolyline(frame.second, funnel), 0.05f) << "frame " << frame.first;
        }
    }
    // The crossing pair (radius 0.5 each) never come closer than the sum of their radii less 0.05.
    float closest = INFINITY;
    for (const auto& frame : walkers[0].positions)
    {
        auto other = walkers[1].positions.find(frame.first);
        if (other != walkers[1].positions.end())
            closest = std::min(closest, Distance2D(frame.second, other->second));
    }
    EXPECT_GE(closest, 0.95f);
    EXPECT_LT(closest, 1.5f);  // they did meet on the way
}

TEST(NavigationDemo, AnAgentClimbsTheLinkToThePlatformFlaggedOnTheTraversalsFrames)
{
    Scratch scratch("qorva_navigation_link");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--navigation")) << ReadText(scratch.root / "tool.out");
    const std::string log = RunPlayer(scratch, game, "");
    std::map<int, WalkerLog> walkers = ReadWalkers(log);
    ASSERT_EQ(walkers.count(3), 1u) << log;
    const WalkerLog& w = walkers[3];
    // The scene: the agent starts on the island, the link runs from the island up to the platform
    // one unit higher, the destination is on the platform.
    const Point start{2.2f, 0, 3}, linkStart{3.8f, 0, 3}, linkEnd{6.5f, 1, 3}, destination{7.5f, 1, 3};
    const Point expected[] = {start, linkStart, linkEnd, destination};
    ASSERT_EQ(w.corners.size(), 4u) << log;
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(w.corners[k].x, expected[k].x, 1e-4f) << "corner " << k;
        EXPECT_NEAR(w.corners[k].y, expected[k].y, 1e-4f) << "corner " << k;
        EXPECT_NEAR(w.corners[k].z, expected[k].z, 1e-4f) << "corner " << k;
    }
    // The traversal advances twice the agent's speed (3.5) per frame of 1/30 s along the link's
    // ground length and ends on the frame that reaches it: it is on the link for the frames before.
    const float step = 2.0f * 3.5f / 30.0f, length = Distance2D(linkStart, linkEnd);
    int traversalFrames = 0;
    for (float travelled = step; travelled < length; travelled += step)
        ++traversalFrames;
    ASSERT_EQ(traversalFrames, 11);
    EXPECT_EQ(w.onLink, traversalFrames) << log;
    // Which frames were flagged, read again line by line.
    std::istringstream in(log);
    std::string line;
    std::vector<int> flagged;
    while (std::getline(in, line))
    {
        int frame = 0, link = 0, status = 0;
        float x, y, z;
        if (std::sscanf(line.c_str(), "DemoNavigationWalker walker3: frame %d position %f %f %f status %d link %d", &frame, &x, &y, &z, &status,
                        &link) == 6 &&
            link != 0)
            flagged.push_back(frame);
    }
    ASSERT_EQ(int(flagged.size()), traversalFrames);
    const int first = flagged.front(), last = flagged.back();
    EXPECT_EQ(last - first + 1, traversalFrames);  // one unbroken run
    EXPECT_GT(first, 1);                            // it walked to the link first
    for (const auto& [frame, p] : w.positions)
    {
        EXPECT_NEAR(p.z, 3.0f, 1e-4f) << "frame " << frame;
        if (frame < first)
        {
            EXPECT_TRUE(p.y == 0.0f && p.x < linkStart.x) << "frame " << frame;  // on the island, before the link
        }
        else if (frame > last)
        {
            EXPECT_EQ(p.y, 1.0f) << "frame " << frame;  // on the platform
        }
        else if (p.x >= linkStart.x)  // past the approach: on the link's line
        {
            EXPECT_NEAR(p.y, (p.x - linkStart.x) / (linkEnd.x - linkStart.x), 1e-3f) << "frame " << frame;
        }
    }
    EXPECT_EQ(w.badStatus, 0);
    EXPECT_TRUE(w.arrived) << log;
    const Point end = w.positions.rbegin()->second;
    EXPECT_LT(Distance2D(end, destination), 0.01f);
    EXPECT_EQ(end.y, 1.0f);
}

TEST(NavigationDemo, AnAgentKeepsClearOfAnObstacleMovingAcrossItsWayAndArrives)
{
    Scratch scratch("qorva_navigation_obstacle");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--navigation")) << ReadText(scratch.root / "tool.out");
    // The stored forms of the scene's link, two obstacles and six agents, read independently.
    const std::string stored = ReadIndependently(game / "Demo_Data");
    EXPECT_EQ(Count(stored, " class 191 "), 1) << stored;
    EXPECT_EQ(Count(stored, " class 208 "), 2) << stored;  // the moving obstacle and the carving box
    EXPECT_EQ(Count(stored, " class 195 "), 6) << stored;
    EXPECT_EQ(stored.find("MISMATCH"), std::string::npos) << stored;
    const std::string log = RunPlayer(scratch, game, "");
    std::map<int, WalkerLog> walkers = ReadWalkers(log);
    ASSERT_EQ(walkers.count(4), 1u) << log;
    const WalkerLog& w = walkers[4];
    std::map<int, Point> obstacle;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
    {
        int frame = 0;
        Point p{};
        if (std::sscanf(line.c_str(), "DemoNavigationObstacle: frame %d position %f %f %f", &frame, &p.x, &p.y, &p.z) == 4)
            obstacle[frame] = p;
    }
    ASSERT_GE(obstacle.size(), 40u) << log;
    // The obstacle moves as its script says: 3 units a second along +z from (7.5, -4.5) for 40 frames.
    for (const auto& [frame, p] : obstacle)
    {
        EXPECT_NEAR(p.x, 7.5f, 1e-4f);
        EXPECT_NEAR(p.z, -4.5f + 0.1f * float(std::min(frame, 40)), 1e-4f) << "frame " << frame;
    }
    // The agent's way: from (6, -2.5) straight to (9, -2.5); the obstacle's centre crosses that line
    // at frame 20, at x 7.5, ahead of the agent, which has to let it pass.
    const Point start{6, 0, -2.5f}, destination{9, 0, -2.5f};
    ASSERT_EQ(w.corners.size(), 2u) << log;
    EXPECT_NEAR(w.corners[0].x, start.x, 1e-4f);
    EXPECT_NEAR(w.corners[1].x, destination.x, 1e-4f);
    ASSERT_EQ(w.positions.count(21), 1u);
    EXPECT_LT(w.positions.at(21).x, 7.5f);
    // A frame's agent position comes from the crowd step that saw the obstacle where the frame
    // before left it. Capsule and agent both have radius 0.5: never closer than their sum less 0.05.
    float closest = INFINITY, aside = 0.0f;
    for (const auto& [frame, p] : w.positions)
    {
        auto o = obstacle.find(frame - 1);
        if (o != obstacle.end())
            closest = std::min(closest, Distance2D(p, o->second));
        aside = std::max(aside, std::fabs(p.z - start.z));
    }
    EXPECT_GE(closest, 0.95f);
    EXPECT_LT(closest, 1.2f);  // they did come close
    EXPECT_GT(aside, 0.2f);    // the agent stepped off its straight line to let the obstacle by
    EXPECT_EQ(w.badStatus, 0);
    EXPECT_EQ(w.onLink, 0);
    EXPECT_TRUE(w.arrived) << log;
    EXPECT_LT(Distance2D(w.positions.rbegin()->second, destination), 0.01f);
}

TEST(NavigationDemo, TheScriptsNavMeshQueriesOnTheScenesMeshEqualAnIndependentModel)
{
    Scratch scratch("qorva_navigation_queries");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--navigation")) << ReadText(scratch.root / "tool.out");
    const std::string log = RunPlayer(scratch, game, "");
    const std::vector<std::string> asked = LinesAfter(log, "DemoNavigationQueries: ");
    // Eight paths, five raycasts, five nearest positions, five nearest edges, the triangles.
    ASSERT_EQ(asked.size(), 24u) << log;
    {
        std::ofstream questions(scratch.root / "queries.txt");
        for (const std::string& line : asked)
            questions << line << "\n";
    }
    const std::string command = std::string("python3 '") + QORVA_NAVIGATION_QUERIES + "' < '" + (scratch.root / "queries.txt").string() + "' > '" +
                                (scratch.root / "model.txt").string() + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    std::istringstream model(ReadText(scratch.root / "model.txt"));
    std::map<std::string, int> kinds;
    size_t k = 0;
    for (std::string expected; std::getline(model, expected); ++k)
    {
        ASSERT_LT(k, asked.size());
        const size_t split = expected.find(" -> "), got = asked[k].find(" -> ");
        ASSERT_NE(split, std::string::npos);
        ASSERT_NE(got, std::string::npos);
        // The same question, answered alike: counts, flags and masks exactly, coordinates within 1e-4.
        ASSERT_EQ(asked[k].substr(0, got), expected.substr(0, split));
        const std::vector<std::string> ours = Words(asked[k].substr(got + 4)), theirs = Words(expected.substr(split + 4));
        ASSERT_EQ(ours.size(), theirs.size()) << asked[k] << "\n" << expected;
        for (size_t w = 0; w < ours.size(); ++w)
        {
            const double a = std::strtod(ours[w].c_str(), nullptr), b = std::strtod(theirs[w].c_str(), nullptr);
            EXPECT_TRUE(a == b || std::fabs(a - b) <= 1e-4) << "word " << w << " of\n" << asked[k] << "\n" << expected;
        }
        ++kinds[Words(expected)[0]];
    }
    EXPECT_EQ(k, asked.size());
    EXPECT_EQ(kinds["path"], 8);
    EXPECT_EQ(kinds["raycast"], 5);
    EXPECT_EQ(kinds["sample"], 5);
    EXPECT_EQ(kinds["edge"], 5);
    EXPECT_EQ(kinds["triangulation"], 1);
    // The cases cover what each query can answer: a partial path and none at all, a ray that gets
    // through and one a wall stops, a position exactly the distance away and one just beyond it.
    const auto answerOf = [&](const std::string& question) {
        for (const std::string& line : asked)
            if (line.rfind(question, 0) == 0)
                return Words(line.substr(line.find(" -> ") + 4));
        return std::vector<std::string>();
    };
    EXPECT_EQ(answerOf("path -3.00000 0.00000 3.00000 8.00000")[1], "1");
    EXPECT_EQ(answerOf("path 0.00000 0.00000 0.00000")[0], "0");
    EXPECT_EQ(answerOf("raycast 3.00000 0.00000 -3.00000 -3.00000 0.00000 -3.00000")[0], "0");
    EXPECT_EQ(answerOf("raycast 7.00000")[0], "1");
    EXPECT_EQ(answerOf("sample 3.00000 0.75000 3.00000 0.75000")[0], "1");
    EXPECT_EQ(answerOf("sample 5.00000 0.00000 0.00000 0.60000")[0], "0");

    // An agent and an obstacle added to objects whose renderer shows a mesh spanning (-0.3, 0, -0.2)
    // to (0.7123, 1.5, 0.4) take its local box, which the player measures above the navigation
    // floor: the agent's radius is the larger of the box's maximum x and z, its height twice the
    // maximum y, its base offset that y; the obstacle takes the centre and half sizes to the nearest
    // thousandth (a capsule's radius the larger of x and z).
    const double lo[3] = {-0.3, 0, -0.2}, hi[3] = {0.7123, 1.5, 0.4};
    double centre[3], half[3];
    for (int a = 0; a < 3; ++a)
        centre[a] = (lo[a] + hi[a]) / 2, half[a] = (hi[a] - lo[a]) / 2;
    const auto thousandth = [](double v) { return std::floor(v / 0.001 + 0.5) * 0.001; };
    float radius = 0, height = 0, offset = 0, c[3] = {}, size[3] = {};
    const std::vector<std::string> fitted = LinesAfter(log, "DemoNavigationFitting: ");
    ASSERT_EQ(fitted.size(), 3u) << log;
    ASSERT_EQ(std::sscanf(fitted[0].c_str(), "agent radius %f height %f baseOffset %f", &radius, &height, &offset), 3) << fitted[0];
    EXPECT_NEAR(radius, std::max(hi[0], hi[2]), 1e-5);
    EXPECT_NEAR(height, 2 * hi[1], 1e-5);
    EXPECT_NEAR(offset, hi[1], 1e-5);
    ASSERT_EQ(std::sscanf(fitted[1].c_str(), "capsule centre %f %f %f radius %f height %f", &c[0], &c[1], &c[2], &radius, &height), 5) << fitted[1];
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(c[a], thousandth(centre[a]), 1e-5) << a;
    EXPECT_NEAR(radius, thousandth(std::max(half[0], half[2])), 1e-5);
    EXPECT_NEAR(height, 2 * thousandth(half[1]), 1e-5);
    ASSERT_EQ(std::sscanf(fitted[2].c_str(), "box centre %f %f %f size %f %f %f", &c[0], &c[1], &c[2], &size[0], &size[1], &size[2]), 6)
        << fitted[2];
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(c[a], thousandth(centre[a]), 1e-5) << a;
        EXPECT_NEAR(size[a], 2 * thousandth(half[a]), 1e-5) << a;
    }
}

TEST(NavigationDemo, AStandingCarvingBoxIsCutOutOfTheMeshAndAnAgentWalksRoundIt)
{
    Scratch scratch("qorva_navigation_carving");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--navigation")) << ReadText(scratch.root / "tool.out");
    const std::string log = RunPlayer(scratch, game, "");
    {
        std::ofstream saved(scratch.root / "carving.log");
        saved << log;
    }
    const std::string command = std::string("'") + QORVA_PYTHON3 + "' '" + QORVA_NAVIGATION_CARVING + "' < '" + (scratch.root / "carving.log").string() +
                                "' > '" + (scratch.root / "carving.out").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string report = ReadText(scratch.root / "carving.out");
    EXPECT_EQ(status, 0) << report;
    // The carve lands in the frame after the box was first seen standing (the scene's first frame):
    // the path of frame 1 is the straight one, that of frame 2 goes round the box.
    EXPECT_NE(report.find("carved from frame 2\n"), std::string::npos) << report;
    EXPECT_NE(report.find("straight again at frame 92\n"), std::string::npos) << report;
    EXPECT_NE(log.find("DemoNavigationCarving: frame 1 position 11.0000 0.0000 -2.5000 ray 0 corners 2 "), std::string::npos) << log;
}
