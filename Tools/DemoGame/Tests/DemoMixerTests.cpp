// The audio mixer end to end: the real player on the mixer game ("--audio-mixer-game"), whose 3D
// source plays its low-passed noise into a mixer group that the start snapshot holds at -6.0206 dB.
// Its WAV output against sox's low-pass of the same noise at the mixer's half amplitude.
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::vector<char> Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int16_t Sample(const std::vector<char>& bytes, size_t at) { return (int16_t)((uint8_t)bytes[at] | (uint8_t)bytes[at + 1] << 8); }

// A copy of the demo made again as the mixer game, in a scratch folder of its own.
struct MixerGame
{
    fs::path root, exe, data;
    MixerGame()
    {
        root = fs::path(testing::TempDir()) / ("qorva_demo_mixer_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::copy(QORVA_DEMO_FOLDER, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        exe = root / "Demo";
        data = root / "Demo_Data";
    }
    ~MixerGame()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // The player's stereo WAV of `frames` frames and its log.
    bool Run(int frames, std::vector<int16_t>& left, std::vector<int16_t>& right, std::string& log) const
    {
        const fs::path wav = root / "mixer.wav";
        PlayerRun run;
        KillOnExit guard{run};
        run.outputPath = root / "output.txt";
        run.logPath = data / "output_log.txt";
        run.pid = SpawnPlayer(exe, run.outputPath, root, {"-batchmode", "-no-dialogs", "-frames", std::to_string(frames)},
                              {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + wav.string()});
        const int status = run.Wait(60);
        log = run.Output();
        const std::vector<char> bytes = Bytes(wav);
        left.clear();
        right.clear();
        for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
        {
            left.push_back(Sample(bytes, at));
            right.push_back(Sample(bytes, at + 2));
        }
        return status == 0;
    }
};
}  // namespace

TEST(DemoMixer, ASourceRoutedIntoTheQuietGroupIsHeardAtHalfItsAmplitudeAsSoxScalesIt)
{
    MixerGame game;
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + game.data.string() + "' --audio-mixer-game").c_str()));
    // The noise clip's samples are the last second of the resource file (its bank is written last).
    const std::vector<char> resource = Bytes(game.data / "sharedassets0.assets.resS");
    ASSERT_GT(resource.size(), 96000u);
    const fs::path noise = game.root / "noise.raw", filtered = game.root / "filtered.raw", quiet = game.root / "quiet.raw";
    std::ofstream(noise, std::ios::binary).write(resource.data() + resource.size() - 96000, 96000);
    // The 3D source 2 m away of 4: the rolloff's 0.5 and the filter's 11,005 Hz at Q 1 (the low-pass
    // game's own reference); the mixer's Quiet group halves that again.
    const std::string in = "sox -D -t raw -r 48000 -c 1 -b 16 -e signed-integer -L '" + noise.string() + "' -t raw -e signed-integer -b 16 -L ";
    ASSERT_EQ(0, std::system((in + "'" + filtered.string() + "' vol 0.5 lowpass 11005 1q").c_str()));
    ASSERT_EQ(0, std::system((in + "'" + quiet.string() + "' vol 0.5 lowpass 11005 1q vol 0.5").c_str()));
    const std::vector<char> filteredBytes = Bytes(filtered), quietBytes = Bytes(quiet);
    ASSERT_EQ(96000u, quietBytes.size());
    std::vector<int16_t> left, right;
    std::string log;
    ASSERT_TRUE(game.Run(5, left, right, log)) << log;
    EXPECT_EQ(std::string::npos, log.find("Mixer is not initialized")) << log;
    EXPECT_EQ(std::string::npos, log.find("FMOD error")) << log;
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    ASSERT_GE(left.size(), 6u * 1024);
    // The start-up's block is silent; the sound starts with the first frame's block, in which the
    // group's fader ramps from 0 to its gain (linearly over the block's frames); from then on it is
    // sox's half, both within 2 LSB (1e-3 of full scale would be 33).
    int worstRamp = 0, worstSteady = 0;
    double loud = 0.0, heard = 0.0;
    for (size_t k = 0; k < 5 * 1024; ++k)
    {
        const int plain = Sample(filteredBytes, 2 * k), halved = Sample(quietBytes, 2 * k), got = left[1024 + k];
        if (k < 1024)
            worstRamp = std::max(worstRamp, std::abs(got - (int)std::lround(plain * (0.5 * (double)k / 1024.0))));
        else
        {
            worstSteady = std::max(worstSteady, std::abs(got - halved));
            loud += (double)plain * plain;
            heard += (double)got * got;
        }
    }
    EXPECT_LE(worstRamp, 2);
    EXPECT_LE(worstSteady, 2);
    EXPECT_NEAR(0.5, std::sqrt(heard / loud), 0.001);
    // The 2D source is not routed into the mixer: the right channel is the sine at its own half level.
    const double rightPeak = std::abs(*std::max_element(right.begin() + 1024, right.begin() + 6 * 1024, [](int16_t a, int16_t b) {
        return std::abs(a) < std::abs(b);
    }));
    EXPECT_NEAR(0.4 * 32768, rightPeak, 2);
}

TEST(DemoMixer, InsideAReverbZoneTheMixedSourcesLeaveADecayingTailThatTheDryRunLacks)
{
    // Both sources play one second from the first frame's block (frame 1,025) on; 60 frames reach
    // well past their end (block 62 ends at frame 63,488).
    const size_t end = 1025 + 48000, from = end + 512, to = 62 * 1024;
    struct Run
    {
        const char* options;
        double early = 0.0, late = 0.0;  // the energy of the first and second half after the end
    };
    Run runs[2] = {{"--audio-mixer-game"}, {"--audio-mixer-reverb-game"}};
    for (Run& run : runs)
    {
        MixerGame game;
        ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + game.data.string() + "' " + run.options).c_str()));
        std::vector<int16_t> left, right;
        std::string log;
        ASSERT_TRUE(game.Run(60, left, right, log)) << log;
        EXPECT_EQ(std::string::npos, log.find("Mixer is not initialized")) << log;
        ASSERT_GE(left.size(), (size_t)to);
        // Before the end the mixed noise sounds on the left in both runs.
        double before = 0.0;
        for (size_t k = end - 4096; k < end - 16; ++k)
            before += (double)left[k] * left[k];
        EXPECT_GT(before, 1e6) << run.options;
        for (size_t k = from; k < to; ++k)
        {
            const double e = (double)left[k] * left[k] + (double)right[k] * right[k];
            (k < (from + to) / 2 ? run.early : run.late) += e;
        }
    }
    EXPECT_EQ(0.0, runs[0].early);
    EXPECT_EQ(0.0, runs[0].late);
    EXPECT_GT(runs[1].early, 1e5);
    EXPECT_GT(runs[1].early, 4.0 * runs[1].late);  // it decays
    EXPECT_GT(runs[1].late, 0.0);
}
