// The audio bindings end to end: the real player on the audio script game ("--audio-script-game"),
// whose script stops its 2D source, starts it again and logs isPlaying and the time as the kit's WAV
// writer mixes one 1,024-frame block a frame at 48 kHz.
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
    run.pid = SpawnPlayer(root / "Demo", run.outputPath, root, {"-batchmode", "-no-dialogs", "-frames", "5"},
                          {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + (root / "script.wav").string()});
    ASSERT_EQ(0, run.Wait(60));
    const std::string log = run.Output();
    fs::remove_all(root);
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
    // Play starts at the next frame's mix: each frame then moves the 48 kHz clip on by one block, its
    // time in whole milliseconds (1,024, 2,048 and 3,072 frames: 21.3, 42.7 and 64 ms); a pause holds
    // the position and Stop rewinds it.
    const std::vector<std::string> expected = {
        "frame 1 stopped playing False time 0.000 samples 0",
        "frame 2 started playing True time 0.000 samples 0",
        "frame 3 playing playing True time 0.021 samples 1024",
        "frame 4 playing playing True time 0.042 samples 2048",
        "frame 4 paused playing False time 0.042 samples 2048",
        "frame 5 playing playing True time 0.064 samples 3072",
        "frame 5 stopped playing False time 0.000 samples 0",
    };
    EXPECT_EQ(ScriptLines(log), expected) << log;
}
