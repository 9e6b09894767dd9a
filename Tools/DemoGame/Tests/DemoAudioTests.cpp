// The demo's audio end to end: the real player on the demo with the audio kit's stand-in set to
// no output device, to the WAV writer, and on a copy whose project turns audio off.
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// A copy of the demo in a scratch folder of its own.
struct AudioDemoCopy
{
    fs::path root, exe, data;
    explicit AudioDemoCopy(const char* name)
    {
        root = fs::path(testing::TempDir()) / ("qorva_demo_audio_" + std::string(name) + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::copy(QORVA_DEMO_FOLDER, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        exe = root / "Demo";
        data = root / "Demo_Data";
    }
    ~AudioDemoCopy() { fs::remove_all(root); }
};

// Runs five frames in batch mode with the environment given; returns the exit status and the log.
int RunFiveFrames(const AudioDemoCopy& demo, const std::vector<std::string>& env, std::string& log)
{
    PlayerRun run;
    KillOnExit guard{run};
    run.outputPath = demo.root / "output.txt";
    run.logPath = demo.data / "output_log.txt";
    run.pid = SpawnPlayer(demo.exe, run.outputPath, demo.root, {"-batchmode", "-no-dialogs", "-frames", "5"}, env);
    const int status = run.Wait(60);
    log = run.Output();
    return status;
}

std::string Capture(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

std::vector<char> Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(DemoAudio, WithoutAnOutputDeviceAudioIsUnsupportedAndQuiet)
{
    AudioDemoCopy demo("nodevice");
    std::string log;
    EXPECT_EQ(0, RunFiveFrames(demo, {"QORVA_AUDIO_OUTPUT=none"}, log)) << log;
    EXPECT_NE(std::string::npos, log.find("DemoSettings: supportsAudio=False")) << log;
    // No device is no failure: nothing of the audio start-up or the kit is reported.
    EXPECT_EQ(std::string::npos, log.find("FMOD")) << log;
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    EXPECT_EQ(std::string::npos, log.find("Skipping AudioManager")) << log;
}

TEST(DemoAudio, WavWriterRecordsOneSilentBlockPerUpdateTheSameEveryRun)
{
    AudioDemoCopy demo("wav");
    std::vector<std::vector<char>> runs;
    for (int i = 0; i < 2; ++i)
    {
        const fs::path wav = demo.root / ("run" + std::to_string(i) + ".wav");
        std::string log;
        ASSERT_EQ(0, RunFiveFrames(demo, {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + wav.string()}, log)) << log;
        EXPECT_NE(std::string::npos, log.find("DemoSettings: supportsAudio=True")) << log;
        EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
        ASSERT_TRUE(fs::exists(wav)) << log;
        // Five frames' updates and the one of the start-up (which routes the kit's reverb), each
        // one DSP block of 1,024 frames, stereo 16-bit at 48 kHz.
        EXPECT_EQ("6144\n", Capture("soxi -s '" + wav.string() + "'"));
        EXPECT_EQ("2\n", Capture("soxi -c '" + wav.string() + "'"));
        EXPECT_EQ("48000\n", Capture("soxi -r '" + wav.string() + "'"));
        const std::string stat = Capture("sox '" + wav.string() + "' -n stat");
        EXPECT_NE(std::string::npos, stat.find("Maximum amplitude:     0.000000")) << stat;
        EXPECT_NE(std::string::npos, stat.find("Minimum amplitude:     0.000000")) << stat;
        runs.push_back(Bytes(wav));
    }
    EXPECT_EQ(44u + 6144 * 4, runs[0].size());
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(DemoAudio, DisabledAudioWritesNoFile)
{
    AudioDemoCopy demo("disabled");
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + demo.data.string() + "' --audio-disabled").c_str()));
    const fs::path wav = demo.root / "disabled.wav";
    std::string log;
    EXPECT_EQ(0, RunFiveFrames(demo, {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + wav.string()}, log)) << log;
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_NE(std::string::npos, log.find("DemoSettings: supportsAudio=False")) << log;
    EXPECT_EQ(std::string::npos, log.find("FMOD")) << log;
}
