// The humanoid controller test game in the real player (DemoHumanoid.h): the clip weights of its
// blend trees against the independent weight functions of make_blend_weights.py, the left hand's
// IK goal met at weight 1 and partly at 0.5, the masked layer moving only the left arm, and the
// root matched to its target by the match's end time.
#include "DemoHumanoid.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
// The outcome of the single game run that the tests share. An empty failure means that the player
// exited with 0 and the script logged its last line; each test asserts that before it reads the
// log.
struct GameRun
{
    std::string log, failure;
};

// Builds and plays the game on the first call and hands every later call the same stored result,
// so the tests can run in any order, or alone, and the process pays for one run at most.
const GameRun& RunGame()
{
    static Scratch scratch("qorva_humanoid_game");
    static GameRun run;
    static bool done = false;
    if (done)
        return run;
    // Set before the work starts, so a failed build or run is kept too: the next test reports the
    // same failure instead of repeating a run that may take two minutes.
    done = true;
    const fs::path game = scratch.root / "game";
    if (testgame::MakeTestGame(scratch, game, "--humanoid-game") != 0)
    {
        run.failure = "tool: " + ReadText(scratch.root / "tool.out");
        return run;
    }
    const fs::path log = scratch.root / "humanoid.log";
    // A run that hangs is ended by timeout, which then exits with a non-zero status and so lands
    // in the failure branch below. HOME points into the scratch folder, away from the user's own
    // settings.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 120 '" +
                                (game / "Demo").string() + "' -batchmode -nographics -logFile '" + log.string() + "' > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    run.log = ReadText(log);
    // The exit status alone is not enough: a player that quits with 0 before the script logs its
    // done line also counts as failed.
    if (status != 0)
        run.failure = "player: " + run.log + ReadText(scratch.root / "player.out");
    else if (run.log.find("DemoHumanoid: done") == std::string::npos)
        run.failure = "the script did not finish: " + run.log;
    return run;
}

// The words after `prefix` on the first line that starts with it.
std::vector<std::string> Words(const std::string& log, const std::string& prefix)
{
    std::istringstream lines(log);
    std::string line;
    // Searching backwards from position 0 matches at the start of the line only. Callers end the
    // prefix with a space, so that "ik weight 0 hand " cannot pick up the line for weight 0.5.
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0)
        {
            std::istringstream in(line.substr(prefix.size()));
            std::vector<std::string> words;
            for (std::string w; in >> w;)
                words.push_back(w);
            return words;
        }
    // A missing line and a line with nothing after the prefix look the same here, so callers check
    // the number of words before indexing.
    return {};
}

// Parses count words from first on, and returns fewer when the words run out. Distance and the
// quaternion code index without checking, so the word count has to be asserted beforehand. A word
// that is no number makes stod throw.
std::vector<double> Numbers(const std::vector<std::string>& words, size_t first, size_t count)
{
    std::vector<double> out;
    for (size_t i = first; i < first + count && i < words.size(); ++i)
        out.push_back(std::stod(words[i]));
    return out;
}

double Distance(const std::vector<double>& a, const std::vector<double>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The weights the reference gives, one line of numbers per query (python expression of the call).
std::vector<std::vector<double>> ReferenceWeights(const std::vector<std::string>& calls)
{
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's script.
    const fs::path script = fs::path(testing::TempDir()) / ("qorva_humanoid_weights_" + std::to_string(::getpid()) + ".py");
    {
        // The inner block closes the stream, which flushes the script to disk before Python opens
        // it.
        std::ofstream out(script);
        out << "import sys\nsys.path.insert(0, '" << fs::path(QORVA_BLEND_WEIGHTS).parent_path().string() << "')\n"
            << "import make_blend_weights as m\n";
        // One print per call keeps row k of the output the answer to call k; repr writes enough
        // digits for the double to be read back exactly.
        for (const std::string& call : calls)
            out << "print(' '.join(repr(float(v)) for v in " << call << "))\n";
    }
    std::vector<std::vector<double>> rows;
    FILE* pipe = popen((std::string(QORVA_PYTHON3) + " '" + script.string() + "'").c_str(), "r");
    if (pipe == nullptr)
        return rows;
    std::string text;
    char chunk[4096];
    // The output is read to its end before pclose, which waits for Python to exit; closing earlier
    // could break the script's writing.
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
        text.append(chunk, n);
    EXPECT_EQ(0, pclose(pipe));
    fs::remove(script);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream in(line);
        // The row is added before its numbers are read, so even an empty line keeps its place and
        // later rows stay in step with their calls.
        rows.emplace_back();
        for (double v; in >> v;)
            rows.back().push_back(v);
    }
    return rows;
}

// The logged weight of each named clip (0 for a clip the Animator did not list).
std::map<std::string, double> LoggedWeights(const std::vector<std::string>& words, size_t first)
{
    std::map<std::string, double> weights;
    // Words come in pairs of name and weight. A clip listed twice has its weights added, and a
    // last word without a partner is dropped.
    for (size_t i = first; i + 1 < words.size(); i += 2)
        weights[words[i]] += std::stod(words[i + 1]);
    return weights;
}
}  // namespace

TEST(HumanoidGame, BlendTreesWeighTheirClipsByTheirParameters)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    ASSERT_EQ((std::vector<std::string>{"True", "layers", "2", "hand", "LeftHand"}), Words(run.log, "DemoHumanoid: human ")) << run.log;
    using namespace demohumanoid;
    std::ostringstream thresholds, positions;
    thresholds << "[" << kThresholds1D[0] << ", " << kThresholds1D[1] << ", " << kThresholds1D[2] << "]";
    positions << "[";
    for (int i = 0; i < 5; ++i)
        positions << (i ? ", " : "") << "(" << kPositions2D[i][0] << ", " << kPositions2D[i][1] << ")";
    positions << "]";
    struct Case
    {
        const char* logged;  // the log line's words after "clips "
        std::string call;
        std::vector<std::string> clips;
    };
    const std::vector<std::string> clips1D = {"Low", "Mid", "High"}, clips2D = {"Centre", "Right", "Up", "Left", "Down"};
    const std::vector<Case> cases = {
        {"1d 0.25", "m.weights_1d(" + thresholds.str() + ", 0.25)", clips1D},
        {"1d 0.8", "m.weights_1d(" + thresholds.str() + ", 0.8)", clips1D},
        {"1d 1.3", "m.weights_1d(" + thresholds.str() + ", 1.3)", clips1D},
        {"2d 0.6 0.3", "m.simple_directional(" + positions.str() + ", (0.6, 0.3))", clips2D},
        {"2d -0.2 -0.7", "m.simple_directional(" + positions.str() + ", (-0.2, -0.7))", clips2D},
    };
    std::vector<std::string> calls;
    for (const Case& c : cases)
        calls.push_back(c.call);
    const std::vector<std::vector<double>> expected = ReferenceWeights(calls);
    // A script that stops partway prints fewer rows; this ends the test before the loop indexes
    // past them.
    ASSERT_EQ(cases.size(), expected.size());
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const Case& c = cases[k];
        SCOPED_TRACE(c.logged);
        const std::vector<std::string> words = Words(run.log, std::string("DemoHumanoid: clips ") + c.logged + " ");
        ASSERT_FALSE(words.empty()) << run.log;
        // Not const, because operator[] below adds a 0 for a clip the log leaves out, and that 0
        // is then compared with the reference.
        std::map<std::string, double> logged = LoggedWeights(words, 0);
        ASSERT_EQ(c.clips.size(), expected[k].size());
        double sum = 0;
        for (size_t i = 0; i < c.clips.size(); ++i)
        {
            EXPECT_NEAR(expected[k][i], logged[c.clips[i]], 1e-5) << c.clips[i];
            sum += logged[c.clips[i]];
        }
        // Only the named clips are summed, so weight that went to some other clip shows up as a
        // sum below 1.
        EXPECT_NEAR(1.0, sum, 1e-5);
    }
}

TEST(HumanoidGame, TheIKPassMovesTheHandToItsGoalByItsWeight)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const std::vector<std::string> free = Words(run.log, "DemoHumanoid: ik weight 0 hand ");
    const std::vector<std::string> full = Words(run.log, "DemoHumanoid: ik weight 1 hand ");
    const std::vector<std::string> half = Words(run.log, "DemoHumanoid: ik weight 0.5 hand ");
    // Seven words: the hand's x y z at 0 to 2, a separating word at 3, the goal's x y z at 4 to 6.
    ASSERT_EQ(7u, free.size()) << run.log;
    ASSERT_EQ(7u, full.size()) << run.log;
    ASSERT_EQ(7u, half.size()) << run.log;
    const std::vector<double> fk = Numbers(free, 0, 3), target = Numbers(free, 4, 3);
    const double away = Distance(fk, target);
    // Needed for the bounds below to mean anything: with the goal at the hand's own position,
    // weight 1 would pass without IK doing any work.
    ASSERT_GT(away, 0.1) << "the goal lies away from the hand's own position";
    // Weight 1: the hand on its goal.
    EXPECT_LT(Distance(Numbers(full, 0, 3), target), 2e-3);
    EXPECT_EQ(target, Numbers(full, 4, 3));
    // Weight 0.5: moved towards the goal, neither left where it was nor put on the goal.
    const double left = Distance(Numbers(half, 0, 3), target);
    // With the goal 0.5 away, for example, the hand must end between 0.005 and 0.45 from it and
    // more than 0.05 from where it began. The bounds are loose, so no exact halfway point is
    // demanded.
    EXPECT_GT(left, 5e-3);
    EXPECT_LT(left, 0.9 * away);
    EXPECT_GT(Distance(Numbers(half, 0, 3), fk), 0.1 * away);
}

TEST(HumanoidGame, TheMaskedLayerMovesOnlyTheLeftArm)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const std::vector<std::string> off = Words(run.log, "DemoHumanoid: rotations layer 0 ");
    const std::vector<std::string> on = Words(run.log, "DemoHumanoid: rotations layer 1 ");
    // Five bones of five words each, a name and four components, so bone b starts at word b * 5.
    ASSERT_EQ(25u, off.size()) << run.log;
    ASSERT_EQ(25u, on.size()) << run.log;
    // Each bone's name and four quaternion components; the left arm's bones turned by the layer's
    // clip, the right arm and the spine (which the clip also moves) left as the base layer has them.
    for (size_t b = 0; b < 5; ++b)
    {
        const std::string bone = off[b * 5];
        ASSERT_EQ(bone, on[b * 5]);
        const std::vector<double> q0 = Numbers(off, b * 5 + 1, 4), q1 = Numbers(on, b * 5 + 1, 4);
        // A quaternion and its negative are the same rotation, so the sign of the dot product is
        // dropped.
        const double dot = std::fabs(q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3]);
        // Rounding can lift the dot product just above 1, where acos gives NaN; min prevents that.
        // The dot product is the cosine of half the angle: 0.9848 gives 2 * 10 = 20 degrees.
        const double angle = 2.0 * std::acos(std::min(1.0, dot)) * 180.0 / M_PI;
        if (bone == "LeftUpperArm")
            EXPECT_GT(angle, 20.0) << bone;
        else if (bone == "LeftLowerArm")
            EXPECT_LT(angle, 1.0) << bone << ": only the twist the upper arm passes on";
        else
            EXPECT_LT(angle, 0.01) << bone;
    }
}

TEST(HumanoidGame, TheRootReachesTheMatchedTargetByTheMatchsEndTime)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    // "<from x y z> to <x y z> times <start> <end> now <t> matching True"
    const std::vector<std::string> match = Words(run.log, "DemoHumanoid: match from ");
    // Counted from 0, the start position is at words 0 to 2, the target at 4 to 6, the window's
    // times at 8 and 9, and the final flag at 13.
    ASSERT_EQ(14u, match.size()) << run.log;
    ASSERT_EQ("True", match[13]) << "the match was taken";
    const std::vector<double> from = Numbers(match, 0, 3), to = Numbers(match, 4, 3);
    const double start = std::stod(match[8]), end = std::stod(match[9]);
    std::istringstream lines(run.log);
    int before = 0, rows = 0;
    // Starts at the full distance, so the first row is held to the same bound as the later ones.
    double last = Distance(from, to);
    bool ended = false;
    for (std::string line; std::getline(lines, line);)
    {
        int frame = 0;
        double time = 0, x = 0, y = 0, z = 0;
        char active[8] = {};
        // Lines that do not fill all six fields are other log output and are skipped. %7s leaves
        // room in the 8 bytes for the terminating zero.
        if (std::sscanf(line.c_str(), "DemoHumanoid: matching frame %d time %lf position %lf %lf %lf active %7s", &frame, &time, &x, &y, &z,
                        active) != 6)
            continue;
        SCOPED_TRACE(line);
        ASSERT_FALSE(ended) << "a row after the match ended";
        ++rows;
        const std::vector<double> at = {x, y, z};
        const double left = Distance(at, to);
        // Still before the window: where it stood; inside it: never farther from the target.
        if (time < start - 1e-6)
        {
            EXPECT_LT(Distance(at, from), 1e-5);
            ++before;
        }
        // Compared with the row before, not with the start, so a root that overshoots and drifts
        // away again fails even while it is still nearer than at first.
        EXPECT_LE(left, last + 1e-6);
        last = left;
        if (std::string(active) == "False")
        {
            // Ended: on the target, by the end time.
            ended = true;
            EXPECT_LT(left, 1e-3);
            EXPECT_LE(time, end + 1e-6);
        }
    }
    // Also fails when no row was logged at all, since the loop then checks nothing.
    EXPECT_TRUE(ended) << run.log;
    EXPECT_GT(before, 0) << "the window opens after the match is asked for";
    // Asks for at least four rows from the window's opening on: with 5 rows before it, 9 in total.
    // A jump to the target in a single frame would not pass.
    EXPECT_GT(rows, before + 3) << "the root moves over several frames";
}
