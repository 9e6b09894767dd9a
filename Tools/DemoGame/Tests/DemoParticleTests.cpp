// The demo's particle system in the real player: the DemoParticles script plays it on the game's
// fixed clock and logs every frame's particle count and first particles; the log equals an
// independent float32 simulation of the same system fed the logged frame times (counts exactly,
// values within 1e-4), its gravity the physics module's.

#include "DemoParticleSettings.h"
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct LoggedFrame
{
    float dt = 0.0f;
    int count = -1;
    std::vector<std::vector<double>> particles;
};

std::vector<LoggedFrame> ParseLog(const std::string& log)
{
    std::vector<LoggedFrame> frames;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string prefix, kind;
        words >> prefix >> kind;
        if (prefix != "DemoParticles:")
            continue;
        if (kind == "frame")
        {
            LoggedFrame frame;
            int number = 0;
            std::string dtWord, countWord;
            words >> number >> dtWord >> frame.dt >> countWord >> frame.count;
            frames.push_back(frame);
        }
        else if (kind == "particle" && !frames.empty())
        {
            int index = 0;
            words >> index;
            std::vector<double> values;
            double v;
            while (words >> v)
                values.push_back(v);
            frames.back().particles.push_back(values);
        }
    }
    return frames;
}

std::string RunModel(const std::vector<LoggedFrame>& frames, const fs::path& folder)
{
    using namespace demoparticles;
    const fs::path config = folder / "particles.json";
    {
        std::ofstream f(config);
        f.precision(9);
        f << "{\"seed\": " << kSeed << ", \"duration\": " << kDuration << ", \"looping\": true, \"rate\": " << kRate
          << ", \"bursts\": [[" << kBurstTime << ", " << kBurstMin << ", " << kBurstMax << "]], \"lifetime\": [" << kLifetime[0] << ", "
          << kLifetime[1] << "], \"speed\": [" << kSpeed[0] << ", " << kSpeed[1] << "], \"size\": [" << kSize[0] << ", " << kSize[1]
          << "], \"gravity\": " << kGravityModifier << ", \"shape\": \"cone\", \"radius\": " << kConeRadius << ", \"angle\": " << kConeAngle
          << ", \"max_particles\": " << kMaxParticles << ", \"records\": " << kLoggedRecords << ", \"frames\": [";
        for (size_t i = 0; i < frames.size(); ++i)
            f << (i ? ", " : "") << frames[i].dt;
        f << "]}\n";
    }
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_PARTICLE_MODEL + " " + config.string();
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, n);
    EXPECT_EQ(0, pclose(pipe)) << command;
    return output;
}
}  // namespace

TEST(DemoParticles, ThePlayersLogEqualsTheIndependentSimulation)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_particles_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(QORVA_DEMO_FOLDER, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    PlayerRun run;
    run.outputPath = root / "output.txt";
    run.logPath = root / "Demo_Data" / "output_log.txt";
    const int kFrames = 45;
    run.pid = SpawnPlayer(root / "Demo", run.outputPath, root, {"-batchmode", "-no-dialogs", "-frames", "60", "-particle-frames",
                                                               std::to_string(kFrames)});
    const int status = run.Wait(90);
    std::ifstream logFile(run.logPath);
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0, status) << run.Output();

    const std::vector<LoggedFrame> frames = ParseLog(log);
    ASSERT_EQ(size_t(kFrames), frames.size()) << log;
    const std::string warning = "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value "
                                "for gravity. Disable stripping in Player Settings to fix this.";
    // The player has the physics module: gravity is its (default) gravity, without the warning that
    // a player without it gives.
    EXPECT_EQ(std::string::npos, log.find(warning)) << log;

    std::istringstream model(RunModel(frames, root));
    std::string word;
    model >> word;
    ASSERT_EQ("words", word);
    for (int i = 0; i < 16; ++i)
        model >> word;
    int grown = 0;
    for (size_t f = 0; f < frames.size(); ++f)
    {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        int count = 0, records = 0;
        ASSERT_TRUE(model >> word >> count >> records);
        ASSERT_EQ(count, frames[f].count);
        ASSERT_EQ(size_t(records), frames[f].particles.size());
        for (int r = 0; r < records; ++r)
        {
            const std::vector<double>& logged = frames[f].particles[size_t(r)];
            ASSERT_EQ(10u, logged.size());
            for (int k = 0; k < 10; ++k)
            {
                double expected = 0.0;
                model >> expected;
                if (k == 9)
                    EXPECT_EQ(expected, logged[size_t(k)]) << "particle " << r << " seed";
                else
                    EXPECT_NEAR(expected, logged[size_t(k)], 1e-4) << "particle " << r << " value " << k;
            }
        }
        grown = std::max(grown, count);
    }
    // The burst at 0.2 s came on top of the rate.
    EXPECT_GT(grown, demoparticles::kBurstMin);
    fs::remove_all(root);
}

namespace
{
struct FamilyState
{
    int playing = -1, stopped = -1, paused = -1, count = -1;
    double time = -1.0;
};

// "DemoParticleFamily: <step> <system> playing p stopped s paused z count n time t" per system and
// "DemoParticleFamily: step <step> alive a b" (the root's IsAlive with and without children).
struct FamilyLog
{
    std::map<std::string, FamilyState> states;  // by "<step> <system>"
    std::map<std::string, std::pair<int, int>> alive;
    const FamilyState& At(const std::string& step, const std::string& system) const
    {
        static const FamilyState missing;
        auto found = states.find(step + " " + system);
        return found != states.end() ? found->second : missing;
    }
};

FamilyLog ParseFamily(const std::string& log)
{
    FamilyLog parsed;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string prefix, step, system, w1, w2, w3, w4, w5;
        words >> prefix >> step;
        if (prefix != "DemoParticleFamily:")
            continue;
        if (step == "step")
        {
            std::string name, aliveWord;
            std::pair<int, int> alive(-1, -1);
            if (words >> name >> aliveWord >> alive.first >> alive.second)
                parsed.alive[name] = alive;
            continue;
        }
        FamilyState state;
        if (words >> system >> w1 >> state.playing >> w2 >> state.stopped >> w3 >> state.paused >> w4 >> state.count >> w5 >> state.time)
            parsed.states[step + " " + system] = state;
    }
    return parsed;
}
}  // namespace

// An effect built as a root system with child systems: Play, Stop (both stop behaviours), Clear,
// Pause, IsAlive and Simulate act on the root and, depth first, on the children that carry a system
// by default, and on the root alone with withChildren false. A system below a child object without
// a system is not reached; an inactive child does not play.
TEST(DemoParticles, ARootSystemDrivesItsChildSystems)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_particle_family_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(QORVA_DEMO_FOLDER, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    PlayerRun run;
    run.outputPath = root / "output.txt";
    run.logPath = root / "Demo_Data" / "output_log.txt";
    run.pid = SpawnPlayer(root / "Demo", run.outputPath, root, {"-batchmode", "-no-dialogs", "-frames", "30", "-particle-family"});
    const int status = run.Wait(90);
    std::ifstream logFile(run.logPath);
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    ASSERT_EQ(0, status) << run.Output();
    const FamilyLog family = ParseFamily(log);
    ASSERT_EQ(13u, family.alive.size()) << log;

    const std::string kRoot = "FamilyRoot", kSparks = "FamilySparks", kSmoke = "FamilySmoke", kInactive = "FamilyInactive",
                      kHidden = "FamilyHidden";
    const std::vector<std::string> children = {kSparks, kSmoke};
    enum Expect { kPlaying, kStopped, kPaused };
    struct Row
    {
        const char* step;
        Expect root, child;
        std::pair<int, int> alive;
    };
    const Row rows[] = {
        {"play", kPlaying, kPlaying, {1, 1}},
        {"stop", kPlaying, kPlaying, {1, 1}},       // stopping: emission ends, the particles live on
        {"stopclear", kStopped, kStopped, {0, 0}},  // stopped and emptied
        {"playself", kPlaying, kStopped, {1, 1}},
        {"clear", kPlaying, kPlaying, {1, 1}},
        {"stopself", kStopped, kPlaying, {1, 0}},
        {"pause", kPaused, kPaused, {1, 1}},
        {"simulate", kPaused, kPaused, {1, 1}},
        {"simulateself", kPaused, kPaused, {1, 1}},
    };
    auto check = [](const FamilyState& s, Expect e) {
        return s.playing == (e == kPlaying ? 1 : 0) && s.stopped == (e == kStopped ? 1 : 0) && s.paused == (e == kPaused ? 1 : 0);
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.step);
        EXPECT_TRUE(check(family.At(row.step, kRoot), row.root));
        for (const std::string& child : children)
            EXPECT_TRUE(check(family.At(row.step, child), row.child)) << child;
        EXPECT_EQ(row.alive, family.alive.at(row.step));
        // Never reached through the child without a system: stopped and empty throughout.
        EXPECT_TRUE(check(family.At(row.step, kHidden), kStopped));
        EXPECT_EQ(0, family.At(row.step, kHidden).count);
    }
    // The inactive child is visited but does not play.
    for (const char* step : {"play", "played", "playself", "clear"})
    {
        EXPECT_EQ(0, family.At(step, kInactive).playing) << step;
        EXPECT_EQ(0, family.At(step, kInactive).count) << step;
    }

    // Emission: the three played systems emitted alike; stopping held their counts.
    const int emitted = family.At("played", kRoot).count;
    EXPECT_GT(emitted, 0);
    for (const std::string& system : {kRoot, kSparks, kSmoke})
    {
        SCOPED_TRACE(system);
        EXPECT_EQ(emitted, family.At("played", system).count);
        EXPECT_EQ(emitted, family.At("stop", system).count);
        EXPECT_EQ(emitted, family.At("stopping", system).count);
        EXPECT_EQ(1, family.At("stopping", system).playing);
        EXPECT_EQ(0, family.At("stopclear", system).count);
        EXPECT_EQ(0, family.At("clear", system).count);
    }
    // Clear without children empties the root alone.
    EXPECT_EQ(0, family.At("clearself", kRoot).count);
    for (const std::string& child : children)
        EXPECT_GT(family.At("clearself", child).count, 0) << child;
    // Stop without children, emptying: the root alone.
    EXPECT_EQ(0, family.At("stopself", kRoot).count);
    for (const std::string& child : children)
        EXPECT_GT(family.At("stopself", child).count, 0) << child;

    // Simulate: the whole effect advanced by the same time (in whole fixed steps of 0.02 s, so at
    // most one step short of the time asked); without children the root alone, the children
    // keeping their time.
    const auto within = [](double time, double asked) { return time > asked - 0.02 - 1e-4 && time <= asked + 1e-6; };
    const double simulated = family.At("simulate", kRoot).time;
    EXPECT_TRUE(within(simulated, 0.5)) << simulated;
    EXPECT_TRUE(within(family.At("simulateself", kRoot).time, 0.25)) << family.At("simulateself", kRoot).time;
    const double again = family.At("simulatedefault", kRoot).time;
    EXPECT_TRUE(within(again, 0.125)) << again;
    for (const std::string& child : children)
    {
        SCOPED_TRACE(child);
        EXPECT_EQ(simulated, family.At("simulate", child).time);
        EXPECT_GT(family.At("simulate", child).count, 0);
        EXPECT_EQ(simulated, family.At("simulateself", child).time);
        EXPECT_EQ(again, family.At("simulatedefault", child).time);
    }
    EXPECT_NEAR(0.0, family.At("simulate", kHidden).time, 1e-6);
    EXPECT_NEAR(0.0, family.At("simulatedefault", kHidden).time, 1e-6);
    fs::remove_all(root);
}
