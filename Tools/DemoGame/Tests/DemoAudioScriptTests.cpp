// The audio bindings end to end: the real player on the audio script game ("--audio-script-game"),
// whose script stops its 2D source, starts it again and logs isPlaying and the time as the kit's WAV
// writer mixes one 1,024-frame block a frame at 48 kHz; then plays a clip it made, whose reader
// writes a sine that the WAV's right channel (the 2D source's) holds as sox makes it, also when the
// sound system restarts between making and playing it; and records from the kit's fake microphone,
// or starts SDL's with every edge length and frequency and quits with it recording.
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The script's lines, in order.
std::vector<std::string> ScriptLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("DemoAudioScript: ", 0) == 0)
            lines.push_back(line.substr(17));
    return lines;
}

std::vector<char> Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The right channel of a 16-bit stereo WAV (the data chunk found by its tag).
std::vector<int16_t> RightChannel(const fs::path& wav)
{
    const std::vector<char> bytes = Bytes(wav);
    std::vector<int16_t> right;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0)
        {
            const size_t end = std::min(bytes.size(), at + 8 + size);
            for (size_t k = at + 8; k + 4 <= end; k += 4)
            {
                int16_t value = 0;
                std::memcpy(&value, bytes.data() + k + 2, 2);
                right.push_back(value);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return right;
}

// Whether some block of the right channel starts 2,048 samples of sox's 1 kHz sine at half scale
// at the source's volume of 0.5 (within the 16-bit rounding).
bool HoldsTheScriptSine(const std::vector<int16_t>& right, const fs::path& scratch)
{
    const fs::path reference = scratch / "sine.raw";
    if (std::system(("sox -D -n -r 48000 -c 1 -b 16 -e signed-integer -L -t raw '" + reference.string() + "' synth 2048s sine 1000 vol 0.25").c_str()) != 0)
        return false;
    const std::vector<char> sine = Bytes(reference);
    if (sine.size() != 2048u * 2)
        return false;
    for (size_t start = 0; start + 2048 <= right.size(); start += 1024)
    {
        int worst = 0;
        for (size_t k = 0; k < 2048; ++k)
        {
            int16_t expectedSample = 0;
            std::memcpy(&expectedSample, sine.data() + 2 * k, 2);
            worst = std::max(worst, std::abs(right[start + k] - expectedSample));
        }
        if (worst <= 2 && right[start + 4] != 0)
            return true;
    }
    return false;
}
}  // namespace

TEST(DemoAudioScript, AScriptStopsStartsPausesAndResumesItsSourceAndItsTimeMovesAsItPlays)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_audio_script_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(QORVA_DEMO_FOLDER, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + (root / "Demo_Data").string() + "' --audio-script-game").c_str()));
    PlayerRun run;
    KillOnExit guard{run};
    run.outputPath = root / "output.txt";
    run.logPath = root / "Demo_Data" / "output_log.txt";
    run.pid = SpawnPlayer(root / "Demo", run.outputPath, root, {"-batchmode", "-no-dialogs", "-frames", "8"},
                          {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + (root / "script.wav").string()});
    ASSERT_EQ(0, run.Wait(60));
    const std::string log = run.Output();
    const std::vector<int16_t> right = RightChannel(root / "script.wav");
    const bool holdsSine = HoldsTheScriptSine(right, root);
    fs::remove_all(root);
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
    // Play starts at the next frame's mix: each frame then moves the 48 kHz clip on by one block, its
    // time in whole milliseconds (1,024, 2,048 and 3,072 frames: 21.3, 42.7 and 64 ms); a pause holds
    // the position and Stop rewinds it.
    const std::vector<std::string> expected = {
        "frame 1 stopped playing False time 0.000 samples 0",
        "frame 2 started playing True time 0.000 samples 0",
        // The kit's fake microphone, recording a second at 16 kHz into a clip of that length.
        "microphones [Qorva Fake Microphone] recording True clip Microphone 16000 16000",
        "frame 3 playing playing True time 0.021 samples 1024",
        "frame 4 playing playing True time 0.042 samples 2048",
        "frame 4 paused playing False time 0.042 samples 2048",
        "frame 5 playing playing True time 0.064 samples 3072",
        "frame 5 stopped playing False time 0.000 samples 0",
        // The script's own clip: its reader filled all 4,800 samples at creation, GetData reads them
        // back from sample 1 (sin of 7.5, 15 and 22.5 degrees at half scale); it plays from the next
        // mix, two blocks by frame 7.
        "made ScriptSine 4800 1 48000 Loaded written 4800 data 0.0653 0.1294 0.1913",
        "frame 7 made clip playing True time 0.042 samples 2048",
        // Five 1,024-frame blocks at 48 kHz mixed since the start: 5 x 1024 / 3 = 1,706 frames at
        // 16 kHz; what it heard is its sine, 0.5 sin(2 pi 440 n / 16000) for n = 1, 2, 3.
        "microphone position 1706 recording True heard 0.086 0.169 0.248",
    };
    std::vector<std::string> lines = ScriptLines(log);
    // The audio settings as the script sees them: the DSP clock moved between frames 3 and 4.
    const std::string settings = "settings dsp time rising True rate 48000 configured 48000 Stereo";
    const auto at = std::find(lines.begin(), lines.end(), settings);
    EXPECT_NE(at, lines.end()) << log;
    if (at != lines.end())
        lines.erase(at);
    EXPECT_EQ(lines, expected) << log;

    // The made clip on the right channel: it starts at a block boundary after the stop; 2,048 samples
    // of it match sox's sine within the 16-bit rounding.
    EXPECT_TRUE(holdsSine) << "no block of the right channel holds the script's sine";
}

// A script starts the first microphone (SDL's dummy capture device) with every edge length and
// frequency, each start replacing the recording before it, and quits with the last one (a second
// at 1 Hz) running; looping and not. Refused starts log the errors of their checks; every start
// that passed them records, and the player stops the recording and quits with status 0 (the wait
// only guards against a hang).
TEST(DemoAudioScript, MicrophonesStartedWithEdgeLengthsAndFrequenciesStopAtTheQuit)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_microphone_edges_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(QORVA_DEMO_FOLDER, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + (root / "Demo_Data").string() + "' --audio-script-game").c_str()));
    struct Run
    {
        std::string mode;
        PlayerRun player;
    };
    std::vector<Run> runs(2);
    runs[0].mode = "loop";
    runs[1].mode = "once";
    KillOnExit guardLoop{runs[0].player}, guardOnce{runs[1].player};
    for (Run& run : runs)
    {
        const fs::path folder = root / run.mode;
        fs::create_directories(folder);
        run.player.outputPath = folder / "output.txt";
        run.player.pid = SpawnPlayer(root / "Demo", run.player.outputPath, folder,
                                     {"-batchmode", "-no-dialogs", "-logfile", (folder / "log.txt").string(), "-microphone-edges", run.mode},
                                     {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + (folder / "out.wav").string(), "QORVA_AUDIO_RECORD=sdl",
                                      "SDL_AUDIODRIVER=dummy"});
        run.player.logPath = folder / "log.txt";
    }
    for (Run& run : runs)
    {
        const int status = run.player.Wait(30);
        const std::string log = run.player.Output();
        EXPECT_EQ(0, status) << run.mode << "\n" << log;
        const std::string loop = run.mode == "loop" ? "True" : "False";
        // What each start gave, from the checks in their order: a length, then a frequency above
        // zero; a recording of at most 4 GiB (four bytes a float sample); a sound the kit can hold.
        const std::vector<std::string> expected = {
            "microphone 0 s at 44100 Hz loop " + loop + ": none",
            "microphone -1 s at 44100 Hz loop " + loop + ": none",
            "microphone 2147483647 s at 44100 Hz loop " + loop + ": none",
            "microphone -2147483648 s at 44100 Hz loop " + loop + ": none",
            "microphone 1 s at 0 Hz loop " + loop + ": none",
            "microphone 1 s at -1 Hz loop " + loop + ": none",
            "microphone 1 s at 2147483647 Hz loop " + loop + ": none",
            "microphone 1 s at -2147483648 Hz loop " + loop + ": none",
            "microphone 1 s at 44100 Hz loop " + loop + ": clip Microphone 44100 44100",
            "microphone 2 s at 100000 Hz loop " + loop + ": clip Microphone 100000 200000",
            "microphone 1 s at 7 Hz loop " + loop + ": clip Microphone 7 7",
            "microphone 1 s at 1 Hz loop " + loop + ": clip Microphone 1 1",
            "quitting",
        };
        EXPECT_EQ(ScriptLines(log), expected) << run.mode << "\n" << log;
        auto count = [&](const std::string& text) {
            size_t n = 0;
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                ++n;
            return n;
        };
        // The log file holds each error once (standard output holds none in batch mode's log file).
        EXPECT_EQ(3u, count("Length of the recording must be greater than zero (0)")) << log;
        EXPECT_EQ(3u, count("Frequency must be greater than zero (0)")) << log;
        EXPECT_EQ(1u, count("A recording of 2147483647 s at 44100 Hz would exceed 4 GiB")) << log;
        EXPECT_EQ(1u, count("A recording of 1 s at 2147483647 Hz would exceed 4 GiB")) << log;
        EXPECT_EQ(std::string::npos, log.find("Starting Microphone failed")) << log;
        EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
    }
    fs::remove_all(root);
}

// The same game restarting its sound system (AudioSettings.Reset) after making its clip and before
// playing it: the clip keeps the frames its reader wrote (the reader is not asked again) and plays
// them, the sine the run without the restart plays.
TEST(DemoAudioScript, AScriptMadeClipPlaysItsFramesAfterAnAudioRestart)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_audio_restart_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(QORVA_DEMO_FOLDER, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + (root / "Demo_Data").string() + "' --audio-script-game").c_str()));
    PlayerRun run;
    KillOnExit guard{run};
    run.outputPath = root / "output.txt";
    run.logPath = root / "Demo_Data" / "output_log.txt";
    run.pid = SpawnPlayer(root / "Demo", run.outputPath, root, {"-batchmode", "-no-dialogs", "-frames", "8", "-audio-restart"},
                          {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + (root / "script.wav").string()});
    ASSERT_EQ(0, run.Wait(60));
    const std::string log = run.Output();
    const std::vector<std::string> lines = ScriptLines(log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "restarted True written 4800"), lines.end()) << log;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "frame 7 made clip playing True time 0.042 samples 2048"), lines.end()) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
    EXPECT_TRUE(HoldsTheScriptSine(RightChannel(root / "script.wav"), root)) << "no block of the right channel holds the script's sine";
    fs::remove_all(root);
}
