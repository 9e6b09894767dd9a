// A script generator and a looping streamed clip end to end: the real player on the audio generator
// game ("--audio-generator-game") with the kit's WAV writer, one 1,024-frame block a frame at 48 kHz,
// the file's frame n the output's DSP tick n. Its script plays each row on a 2D source panned to one
// side: the generator (a sawtooth of its own frames, 4 ((k mod 4096) + 1) / 32768) on the left, the
// stream (4 (k + 1) / 32768 at its frame k, from its reader's own position) on the right; the 16-bit
// writer keeps both exactly. Each channel is checked sample by sample against the frames computed
// here from the ticks the script logged.
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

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
std::vector<std::string> GeneratorLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("DemoAudioGenerator: ", 0) == 0)
            lines.push_back(line.substr(20));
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

long Number(const std::string& line, const std::string& key)
{
    const size_t at = line.find(key + " ");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + key.size() + 1));
}

// The first frame of `channel` in [from, to) that is not `expected(frame)`, described; empty when none.
template<class Expected>
std::string FirstMismatch(const std::vector<int>& channel, size_t from, size_t to, Expected expected)
{
    if (to > channel.size())
        return "the output ends at frame " + std::to_string(channel.size()) + ", before " + std::to_string(to);
    for (size_t f = from; f < to; ++f)
        if (channel[f] != expected(f))
            return "frame " + std::to_string(f) + " is " + std::to_string(channel[f]) + ", not " + std::to_string(expected(f));
    return "";
}
}  // namespace

TEST(DemoAudioGenerator, AClipLessGeneratorKeepsItsScheduleAndPanAndALoopingStreamIsToldEveryWrap)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_audio_generator_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(QORVA_DEMO_FOLDER, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + (root / "Demo_Data").string() + "' --audio-generator-game").c_str()));
    PlayerRun run;
    KillOnExit guard{run};
    run.outputPath = root / "output.txt";
    run.logPath = root / "Demo_Data" / "output_log.txt";
    run.pid = SpawnPlayer(root / "Demo", run.outputPath, root, {"-batchmode", "-no-dialogs", "-frames", "120"},
                          {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + (root / "generator.wav").string()});
    ASSERT_EQ(0, run.Wait(60));
    const std::string log = run.Output();
    std::vector<int> left, right;
    ReadStereo(root / "generator.wav", left, right);
    fs::remove_all(root);
    // Every start sets the channel's position, which a generator's channel takes.
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;

    const std::vector<std::string> lines = GeneratorLines(log);
    ASSERT_EQ(7u, lines.size()) << log;
    EXPECT_EQ("ready playing False", lines[0]);
    // The generator's row, scheduled from frame 6: 0.5 s ahead rounded up to a 1/64 s (750 ticks).
    ASSERT_EQ(0u, lines[1].rfind("generator dsp ", 0)) << lines[1];
    const long now = Number(lines[1], "dsp"), start = Number(lines[1], "at"), end = Number(lines[1], "end");
    EXPECT_EQ(6 * 1024, now) << "frame 6 mixes after the five blocks before it and its own";
    EXPECT_EQ((now + 24000 + 749) / 750 * 750, start);
    EXPECT_EQ(start + 14250, end);
    EXPECT_NE(std::string::npos, lines[1].find("playing True")) << "a pending start plays";
    EXPECT_EQ("generator after its end playing False", lines[2]);
    ASSERT_EQ(0u, lines[3].rfind("loop at ", 0)) << lines[3];
    const long loopStart = Number(lines[3], "at"), loopEnd = Number(lines[3], "end");
    EXPECT_EQ(loopStart + 9000, loopEnd);
    ASSERT_EQ(0u, lines[4].rfind("halved from dsp ", 0)) << lines[4];
    const long halvedAt = Number(lines[4], "dsp");
    EXPECT_GT(halvedAt, loopStart + 4096);
    EXPECT_LE(halvedAt, loopStart + 4096 + 1024);
    // The stream's reader is asked again from frame 0 at each of its four wraps, on the thread that
    // reads it, beside the seek of the start itself.
    EXPECT_EQ("loop playing False read 10000 seeks 0 first, 0 reader, 0 reader, 0 reader, 0 reader", lines[5]);
    EXPECT_EQ("done", lines[6]);

    // The generator's channel: silent from the first frame (the source played nothing on awake, so
    // the generator added after it stayed off its route; then it waited for its start) to its start, the unit's frames from there (its first block is the one the start
    // falls in) up to its end, then silent; nothing of it on the right.
    const size_t firstBlock = (size_t)start / 1024 * 1024;
    auto saw = [&](size_t f) { return f >= (size_t)start && f < (size_t)end ? (int)(4 * ((f - firstBlock) % 4096 + 1)) : 0; };
    EXPECT_EQ("", FirstMismatch(left, 0, (size_t)loopStart, saw)) << "the generator on the left";
    EXPECT_EQ("", FirstMismatch(right, 0, (size_t)loopStart, [](size_t) { return 0; })) << "hard left: silent on the right";
    // The stream: its 2,000 frames over again from its start to its end, on the right only, halved
    // from the block after the filter was added to the playing source.
    auto loop = [&](size_t f) {
        if (f < (size_t)loopStart || f >= (size_t)loopEnd)
            return 0;
        const int value = 4 * (int)((f - loopStart) % 2000 + 1);
        return f < (size_t)halvedAt ? value : value / 2;
    };
    EXPECT_EQ("", FirstMismatch(right, (size_t)loopStart, right.size(), loop)) << "the stream on the right";
    EXPECT_EQ("", FirstMismatch(left, (size_t)loopStart, left.size(), [](size_t) { return 0; })) << "hard right: silent on the left";
    EXPECT_GT(right.size(), (size_t)loopEnd + 1024) << "the recording goes on after the stream's end";
}
