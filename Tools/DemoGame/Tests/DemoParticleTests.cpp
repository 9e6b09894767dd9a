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
