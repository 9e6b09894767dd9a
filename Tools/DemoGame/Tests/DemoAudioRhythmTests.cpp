// A rhythm game's timing end to end: the real player on the audio rhythm game ("--audio-rhythm-game")
// with the kit's WAV writer, one 1,024-frame block a frame at 48 kHz. Its script plays each row on a
// 2D source panned hard left and one panned hard right, so each channel of the WAV is one source's
// samples; every clip it makes holds 4 (k + 1) / 32768 at frame k, which the 16-bit writer keeps
// exactly as 4 (k + 1). Each channel is checked sample by sample against the frames computed here.
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::vector<std::string> RhythmLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("DemoAudioRhythm: ", 0) == 0)
            lines.push_back(line.substr(17));
    return lines;
}

// The two channels of a 16-bit stereo WAV (the data chunk found by its tag).
void ReadStereo(const fs::path& wav, std::vector<int>& left, std::vector<int>& right)
{
    std::ifstream in(wav, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0)
        {
            const size_t end = std::min(bytes.size(), at + 8 + size);
            for (size_t k = at + 8; k + 4 <= end; k += 4)
            {
                int16_t l = 0, r = 0;
                std::memcpy(&l, bytes.data() + k, 2);
                std::memcpy(&r, bytes.data() + k + 2, 2);
                left.push_back(l);
                right.push_back(r);
            }
            return;
        }
        at += 8 + size + (size & 1);
    }
}

// A stretch of a channel that is never silent, [start, end).
struct Sounding
{
    size_t start, end;
};
std::vector<Sounding> SoundingRuns(const std::vector<int>& channel)
{
    std::vector<Sounding> runs;
    for (size_t i = 0; i < channel.size(); ++i)
        if (channel[i] != 0)
        {
            if (runs.empty() || runs.back().end != i)
                runs.push_back({i, i + 1});
            else
                runs.back().end = i + 1;
        }
    return runs;
}

// The frames a row should have put on a channel from `start` on: `expected(k)` for k below `length`.
::testing::AssertionResult Holds(const std::vector<int>& channel, size_t start, size_t length, const std::function<int(size_t)>& expected)
{
    if (start + length > channel.size())
        return ::testing::AssertionFailure() << "the output ends before frame " << start + length;
    for (size_t k = 0; k < length; ++k)
        if (channel[start + k] != expected(k))
            return ::testing::AssertionFailure() << "frame " << k << " of the row (output frame " << start + k << ") is " << channel[start + k] << ", not "
                                                 << expected(k);
    return ::testing::AssertionSuccess();
}

long Number(const std::string& line, const std::string& key)
{
    const size_t at = line.find(key + " ");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + key.size() + 1));
}
}  // namespace

TEST(DemoAudioRhythm, NotesAfterAPauseAndARestartSilentReaderlessClipsReversePitchStreamEndsAndFilters)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_audio_rhythm_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(QORVA_DEMO_FOLDER, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + (root / "Demo_Data").string() + "' --audio-rhythm-game").c_str()));
    PlayerRun run;
    KillOnExit guard{run};
    run.outputPath = root / "output.txt";
    run.logPath = root / "Demo_Data" / "output_log.txt";
    run.pid = SpawnPlayer(root / "Demo", run.outputPath, root, {"-batchmode", "-no-dialogs", "-frames", "60"},
                          {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + (root / "rhythm.wav").string()});
    ASSERT_EQ(0, run.Wait(60));
    const std::string log = run.Output();
    std::vector<int> left, right;
    ReadStereo(root / "rhythm.wav", left, right);
    fs::remove_all(root);
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;

    // The script's log, its DSP times in whole ticks: the time stands still through the pause, moves
    // on by one block a frame once it ends, never runs backwards (nor wraps) through the restart,
    // and the note is scheduled 0.2 s ahead rounded up to a 1/64 s (750 ticks).
    const std::vector<std::string> lines = RhythmLines(log);
    ASSERT_EQ(19u, lines.size()) << log;
    EXPECT_EQ("ready", lines[0]);
    const long paused = Number(lines[1], "dsp");
    EXPECT_GT(paused, 0);
    EXPECT_LT(paused, 48000);
    std::vector<std::string> aroundThePause(4, "paused dsp " + std::to_string(paused));
    aroundThePause.push_back("unpaused dsp " + std::to_string(paused));
    EXPECT_EQ(aroundThePause, std::vector<std::string>(lines.begin() + 1, lines.begin() + 6)) << log;
    const std::string resetPrefix = "reset True dsp " + std::to_string(paused + 1024) + " then ";
    ASSERT_EQ(0u, lines[6].rfind(resetPrefix, 0)) << lines[6];
    const long restarted = std::stol(lines[6].substr(resetPrefix.size()));
    // The restart itself may mix a few blocks of silence; the time goes on through them.
    EXPECT_GE(restarted, paused + 1024) << "the DSP time never runs backwards";
    EXPECT_LE(restarted, paused + 1024 + 4 * 1024) << "nor jumps";
    EXPECT_EQ(0, (restarted - paused) % 1024);
    EXPECT_EQ("running dsp " + std::to_string(restarted + 1024), lines[7]);
    const long now = restarted + 2048;
    const long at = (now + 9600 + 749) / 750 * 750;
    EXPECT_EQ("scheduled dsp " + std::to_string(now) + " at " + std::to_string(at), lines[8]);
    EXPECT_EQ("running dsp " + std::to_string(now + 1024), lines[9]);
    EXPECT_EQ("running dsp " + std::to_string(now + 2048), lines[10]);
    const std::vector<std::string> rest = {"plain data loudest 0.0000", "silent sample", "silent stream", "reverse pitch -1.0", "stream",
                                           "stream read 6000 playing False", "filters", "done"};
    EXPECT_EQ(rest, std::vector<std::string>(lines.begin() + 11, lines.end())) << log;

    // The WAV writer's file starts again when the sound system opens after the restart, so every row
    // is placed by the click or clip the left source starts at once beside it.
    auto step = [](size_t k) { return (int)(4 * (k + 1)); };
    const std::vector<Sounding> l = SoundingRuns(left), r = SoundingRuns(right);
    ASSERT_EQ(6u, l.size()) << "the click, two reader clips, the ramp, the click and the halved click";
    const size_t lengths[6] = {480, 2048, 2048, 3000, 480, 480};
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE("left row " + std::to_string(i));
        EXPECT_EQ(lengths[i], l[i].end - l[i].start);
        if (i < 5)
            EXPECT_TRUE(Holds(left, l[i].start, lengths[i], step));
        else  // the halving filter, enabled, runs after the restart
            EXPECT_TRUE(Holds(left, l[i].start, lengths[i], [](size_t k) { return (int)(2 * (k + 1)); }));
    }
    // On the right: the note, the reversed ramp, the stream, the unfiltered click; the reader-less
    // clips that played beside the two reader clips stayed silent.
    ASSERT_EQ(4u, r.size()) << "the note, the reversed ramp, the stream and the click";
    {
        SCOPED_TRACE("the note scheduled after the pause and the restart");
        EXPECT_EQ(l[0].start + (size_t)(at - now), r[0].start) << "the note lands on its sample";
        EXPECT_TRUE(Holds(right, r[0].start, 2048, step));
        EXPECT_EQ(2048u, r[0].end - r[0].start);
    }
    for (int row = 1; row <= 2; ++row)
    {
        SCOPED_TRACE(row == 1 ? "a sample made without a reader after a reader clip" : "a stream made without a reader");
        EXPECT_TRUE(Holds(right, l[row].start, 2048, [](size_t) { return 0; }));
    }
    {
        SCOPED_TRACE("pitch -1: the ramp's frames from its last to its first, then silence");
        EXPECT_EQ(l[3].start, r[1].start);
        EXPECT_TRUE(Holds(right, r[1].start, 3000 + 1024, [](size_t k) { return k < 3000 ? (int)(4 * (3000 - k)) : 0; }));
    }
    {
        SCOPED_TRACE("a 6,000-sample stream plays exactly its 6,000 samples");
        EXPECT_EQ(l[4].start, r[2].start);
        EXPECT_TRUE(Holds(right, r[2].start, 6000 + 2048, [&](size_t k) { return k < 6000 ? step(k) : 0; }));
    }
    {
        SCOPED_TRACE("the disabled filter after the restart leaves the click as it is");
        EXPECT_EQ(l[5].start, r[3].start);
        EXPECT_TRUE(Holds(right, r[3].start, 480, step));
    }
}
