// The demo's audio end to end: the real player on the demo with the audio kit's stand-in set to
// no output device, to the WAV writer, on a copy whose project turns audio off, and on the audio
// test game (a banked clip played by a 2D and a 3D source), whose WAV output is checked against sox.
#include "WindowsPlayer/Tests/PlayerProcess.h"
#include "../../../Platform/AudioKit/Tests/TrackerReference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <cmath>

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
    ~AudioDemoCopy()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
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
    // SDL2 that cannot be opened (a file of that name that is no library, found first) leaves the
    // player without SDL's devices, as no output does; the loader's reason is said once.
    const fs::path brokenSDL = demo.root / "broken-sdl";
    fs::create_directories(brokenSDL);
    std::ofstream(brokenSDL / "libSDL2-2.0.so.0") << "not a library\n";
    struct Case
    {
        std::vector<std::string> env;
        const char* said;  // the one line beyond the quiet start, or null
    };
    const Case cases[] = {
        {{"QORVA_AUDIO_OUTPUT=none"}, nullptr},
        {{"LD_LIBRARY_PATH=" + brokenSDL.string()}, "Unable to load libSDL2-2.0.so.0: "},
    };
    for (const Case& c : cases)
    {
        std::string log;
        EXPECT_EQ(0, RunFiveFrames(demo, c.env, log)) << log;
        EXPECT_NE(std::string::npos, log.find("DemoSettings: supportsAudio=False")) << log;
        // No device is no failure: nothing of the audio start-up or the kit is reported.
        EXPECT_EQ(std::string::npos, log.find("FMOD")) << log;
        EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
        EXPECT_EQ(std::string::npos, log.find("Skipping AudioManager")) << log;
        EXPECT_EQ(std::string::npos, log.find("Unable to load", c.said ? log.find(c.said) + 1 : 0)) << log;
        if (c.said)
        {
            EXPECT_NE(std::string::npos, log.find(c.said)) << log;
        }
    }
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

namespace
{
// The samples of a 16-bit stereo WAVE file (after its 44-byte header), per channel.
void ReadStereo(const fs::path& wav, std::vector<int16_t>& left, std::vector<int16_t>& right)
{
    const std::vector<char> bytes = Bytes(wav);
    left.clear();
    right.clear();
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
    {
        left.push_back((int16_t)((uint8_t)bytes[at] | (uint8_t)bytes[at + 1] << 8));
        right.push_back((int16_t)((uint8_t)bytes[at + 2] | (uint8_t)bytes[at + 3] << 8));
    }
}

std::vector<int16_t> ReadRaw16(const fs::path& raw)
{
    const std::vector<char> bytes = Bytes(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (int16_t)((uint8_t)bytes[2 * i] | (uint8_t)bytes[2 * i + 1] << 8);
    return samples;
}
}  // namespace

TEST(DemoAudio, AudioGamePlaysItsBankedSineThroughA2DAndA3DSourceAsSoxRendersIt)
{
    AudioDemoCopy demo("game");
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + demo.data.string() + "' --audio-game").c_str()));
    // The reference: sox's 440 Hz sine at 0.8 of full scale (the bank's samples), then at half volume.
    const fs::path sine = demo.root / "sine.wav", reference = demo.root / "reference.raw";
    ASSERT_EQ(0, std::system(("sox -D -n -r 48000 -b 16 -c 1 -e signed-integer '" + sine.string() + "' synth 1 sine 440 vol 0.8").c_str()));
    ASSERT_EQ(0, std::system(("sox -D '" + sine.string() + "' -t raw -e signed-integer -b 16 -L '" + reference.string() + "' vol 0.5").c_str()));
    const std::vector<int16_t> expected = ReadRaw16(reference);
    ASSERT_EQ(48000u, expected.size());
    std::vector<std::vector<char>> runs;
    for (int i = 0; i < 2; ++i)
    {
        const fs::path wav = demo.root / ("game" + std::to_string(i) + ".wav");
        std::string log;
        ASSERT_EQ(0, RunFiveFrames(demo, {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + wav.string()}, log)) << log;
        EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
        EXPECT_EQ(std::string::npos, log.find("Cannot create FMOD::Sound")) << log;
        ASSERT_TRUE(fs::exists(wav)) << log;
        std::vector<int16_t> left, right;
        ReadStereo(wav, left, right);
        // Blocks of 1,024 frames: the start-up's, one per frame (the sources start at the first
        // frame's update), and the one the sound layer mixes when it lets go of the sounds at exit.
        ASSERT_EQ(7u * 1024, left.size());
        size_t first = 0;
        while (first < left.size() && left[first] == 0 && right[first] == 0)
            ++first;
        // The sine starts at 0: its first sounding sample is the block's second.
        ASSERT_EQ(1025u, first);
        const size_t start = 1024;
        // Left: the 3D source 2 m to the left, linear rolloff over 4 m (0.5); right: the 2D source
        // panned right at volume 0.5. Both are the sine at half level, over the five frames' blocks.
        int worstLeft = 0, worstRight = 0;
        for (size_t k = 0; k < 5 * 1024; ++k)
        {
            worstLeft = std::max(worstLeft, std::abs(left[start + k] - expected[k]));
            worstRight = std::max(worstRight, std::abs(right[start + k] - expected[k]));
        }
        EXPECT_LE(worstLeft, 1);
        EXPECT_LE(worstRight, 1);
        // The sources are gone by the exit's block.
        for (size_t k = 6 * 1024; k < left.size(); ++k)
        {
            ASSERT_EQ(0, left[k]);
            ASSERT_EQ(0, right[k]);
        }
        runs.push_back(Bytes(wav));
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(DemoAudio, ScriptFiltersHalveWhatPassesThemTheListenersAllSourcesASourcesOnlyItsOwn)
{
    // The plain audio game's output, halved by sox, is what the listener's filter must give.
    AudioDemoCopy plain("plain");
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + plain.data.string() + "' --audio-game").c_str()));
    const fs::path plainWav = plain.root / "plain.wav";
    std::string log;
    ASSERT_EQ(0, RunFiveFrames(plain, {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + plainWav.string()}, log)) << log;
    const fs::path halfWav = plain.root / "half.wav", quarterWav = plain.root / "quarter.wav";
    ASSERT_EQ(0, std::system(("sox -D '" + plainWav.string() + "' '" + halfWav.string() + "' vol 0.5").c_str()));
    ASSERT_EQ(0, std::system(("sox -D '" + plainWav.string() + "' '" + quarterWav.string() + "' vol 0.25").c_str()));
    std::vector<int16_t> halfLeft, halfRight, quarterLeft, quarterRight;
    ReadStereo(halfWav, halfLeft, halfRight);
    ReadStereo(quarterWav, quarterLeft, quarterRight);

    AudioDemoCopy demo("filters");
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + demo.data.string() + "' --audio-filter-game").c_str()));
    const fs::path wav = demo.root / "filters.wav";
    ASSERT_EQ(0, RunFiveFrames(demo, {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + wav.string()}, log)) << log;
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
    // The clipless source on the listener's object finds the listener's filter taken.
    EXPECT_NE(std::string::npos, log.find("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like "
                                          "lowpass are instantiated separately, the custom script DSP filter components may only be used "
                                          "by either the AudioSource or AudioListener at a time. In this case it was attached to the "
                                          "AudioListener first, so it remains connected to this."))
        << log;
    std::vector<int16_t> left, right;
    ReadStereo(wav, left, right);
    ASSERT_EQ(halfRight.size(), right.size());
    int worstLeft = 0, worstRight = 0, loudest = 0;
    for (size_t k = 1024; k < 6 * 1024; ++k)
    {
        // Right: the 2D source through the listener's filter only; left: the 3D source through its
        // own filter and then the listener's.
        worstRight = std::max(worstRight, std::abs(right[k] - halfRight[k]));
        worstLeft = std::max(worstLeft, std::abs(left[k] - quarterLeft[k]));
        loudest = std::max(loudest, std::abs((int)right[k]));
    }
    EXPECT_LE(worstRight, 1);
    EXPECT_LE(worstLeft, 1);
    EXPECT_GT(loudest, 6000);  // 0.8 x 0.5 x 0.5 of full scale
}

TEST(DemoAudio, TrackerGamePlaysItsModuleClipAsLibopenmptRendersIt)
{
    AudioDemoCopy demo("tracker");
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + demo.data.string() + "' --audio-tracker-game").c_str()));
    // The demo's own writer made the same module as the independent writer, kept in the resource file.
    const std::vector<char> module = TrackerReference::WriteModule((demo.root / "song.mod").string());
    ASSERT_GT(module.size(), 1084u);
    const std::vector<char> resource = Bytes(demo.data / "sharedassets0.assets.resS");
    EXPECT_NE(resource.end(), std::search(resource.begin(), resource.end(), module.begin(), module.end()));
    const std::vector<float> song = TrackerReference::Render(module, 48000);
    ASSERT_GT(song.size(), 2u * 6 * 1024);
    // The 3D source still plays the sine on the left.
    const fs::path sine = demo.root / "sine.wav", reference = demo.root / "reference.raw";
    ASSERT_EQ(0, std::system(("sox -D -n -r 48000 -b 16 -c 1 -e signed-integer '" + sine.string() + "' synth 1 sine 440 vol 0.8").c_str()));
    ASSERT_EQ(0, std::system(("sox -D '" + sine.string() + "' -t raw -e signed-integer -b 16 -L '" + reference.string() + "' vol 0.5").c_str()));
    const std::vector<int16_t> expected = ReadRaw16(reference);
    const fs::path wav = demo.root / "tracker.wav";
    std::string log;
    ASSERT_EQ(0, RunFiveFrames(demo, {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + wav.string()}, log)) << log;
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    EXPECT_EQ(std::string::npos, log.find("Cannot create FMOD::Sound")) << log;
    std::vector<int16_t> left, right;
    ReadStereo(wav, left, right);
    // The start-up's block, one per frame, and the silent ones of the exit, as the sound layer lets
    // go of each clip's sound.
    ASSERT_GE(right.size(), 7u * 1024);
    for (size_t k = 6 * 1024; k < right.size(); ++k)
        ASSERT_EQ(0, left[k] | right[k]);
    // Right: the song's right channel at the 2D source's volume 0.5 (a stereo source panned fully
    // right keeps only its right channel), from the first frame's block on.
    int worstLeft = 0, worstRight = 0, loudest = 0;
    for (size_t k = 0; k < 5 * 1024; ++k)
    {
        const int want = (int)std::clamp(std::nearbyint(0.5f * song[2 * k + 1] * 32768.0f), -32768.0f, 32767.0f);
        worstRight = std::max(worstRight, std::abs(right[1024 + k] - want));
        worstLeft = std::max(worstLeft, std::abs(left[1024 + k] - expected[k]));
        loudest = std::max(loudest, std::abs((int)right[1024 + k]));
    }
    EXPECT_LE(worstRight, 1);
    EXPECT_LE(worstLeft, 1);
    EXPECT_GT(loudest, 1000);
    for (size_t k = 0; k < 1024; ++k)
        ASSERT_EQ(0, right[k]);
}

TEST(DemoAudio, MpegGamePlaysItsCompressedClipAsSoxDecodesTheSameFrames)
{
    AudioDemoCopy demo("mpeg");
    // A 48 kHz mono MP3 that sox (LAME) encodes; its plain frames (no tag, no Info frame), taken by
    // the kit tests' bank writer, are what the game's bank holds.
    const fs::path mp3 = demo.root / "tone.mp3", frames = demo.root / "frames.mp3", decoded = demo.root / "decoded.raw";
    ASSERT_EQ(0, std::system(("sox -D -n -r 48000 -c 1 '" + mp3.string() + "' synth 1 sine 330 vol 0.7").c_str()));
    const std::string writer = std::string(QORVA_SOURCE_DIR) + "/Platform/AudioKit/Tests";
    ASSERT_EQ(0, std::system(("python3 -c \"import sys; sys.path.insert(0, '" + writer + "'); import fsb5_writer; open('" + frames.string() +
                              "', 'wb').write(b''.join(fsb5_writer.mpeg_frames('" + mp3.string() + "')))\"")
                                 .c_str()));
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + demo.data.string() + "' --audio-mpeg-game '" + frames.string() + "'").c_str()));
    // The reference: sox's own decode (libmad) of the same frames, at half level (the 3D source's rolloff).
    ASSERT_EQ(0, std::system(("sox -D '" + frames.string() + "' -t raw -e signed-integer -b 16 -L '" + decoded.string() + "' vol 0.5").c_str()));
    const std::vector<int16_t> expected = ReadRaw16(decoded);
    ASSERT_GT(expected.size(), 6u * 1024);
    const fs::path wav = demo.root / "mpeg.wav";
    std::string log;
    ASSERT_EQ(0, RunFiveFrames(demo, {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + wav.string()}, log)) << log;
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    EXPECT_EQ(std::string::npos, log.find("Cannot create FMOD::Sound")) << log;
    std::vector<int16_t> left, right;
    ReadStereo(wav, left, right);
    ASSERT_GE(left.size(), 7u * 1024);
    // Left: the compressed clip decoded as it plays; right: the 2D source's sine as in the audio game.
    const fs::path sine = demo.root / "sine.wav", reference = demo.root / "reference.raw";
    ASSERT_EQ(0, std::system(("sox -D -n -r 48000 -b 16 -c 1 -e signed-integer '" + sine.string() + "' synth 1 sine 440 vol 0.8").c_str()));
    ASSERT_EQ(0, std::system(("sox -D '" + sine.string() + "' -t raw -e signed-integer -b 16 -L '" + reference.string() + "' vol 0.5").c_str()));
    const std::vector<int16_t> sineHalf = ReadRaw16(reference);
    int worstLeft = 0, worstRight = 0, loudest = 0;
    for (size_t k = 0; k < 5 * 1024; ++k)
    {
        worstLeft = std::max(worstLeft, std::abs(left[1024 + k] - expected[k]));
        worstRight = std::max(worstRight, std::abs(right[1024 + k] - sineHalf[k]));
        loudest = std::max(loudest, std::abs((int)left[1024 + k]));
    }
    EXPECT_LE(worstLeft, 1);
    EXPECT_LE(worstRight, 1);
    EXPECT_GT(loudest, 7000);  // 0.7 x 0.5 of full scale
}

TEST(DemoAudio, OutputGameScriptReadsItsSourcesAndTheListenersOutputAndSpectrum)
{
    AudioDemoCopy demo("output");
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + demo.data.string() + "' --audio-output-game").c_str()));
    const fs::path wav = demo.root / "output.wav";
    std::string log;
    ASSERT_EQ(0, RunFiveFrames(demo, {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + wav.string()}, log)) << log;
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    // The 2D source is panned right at half volume: 0.4 of full scale on the right only, its tone of
    // 440 Hz in bin 9 of 512 (46.9 Hz each); the listener hears the 3D source's 0.4 on the left.
    EXPECT_NE(std::string::npos, log.find("DemoOutputProbe: source left 0.000 right 0.400 bin 9")) << log;
    EXPECT_NE(std::string::npos, log.find("DemoOutputProbe: listener left 0.400 bin 9")) << log;
    EXPECT_NE(std::string::npos, log.find("DemoOutputProbe: AudioListener.GetOutputDataHelper failed; invalid channel")) << log;
    // The sound is the audio game's.
    std::vector<int16_t> left, right;
    ReadStereo(wav, left, right);
    ASSERT_GE(right.size(), 6u * 1024);
    int loudest = 0;
    for (size_t k = 1024; k < 6 * 1024; ++k)
        loudest = std::max(loudest, std::abs((int)right[k]));
    EXPECT_NEAR(0.4 * 32768, loudest, 2);
}

TEST(DemoAudio, LowPassGameFiltersItsNoiseAtTheCutoffOfItsDistanceAsSoxDoes)
{
    AudioDemoCopy demo("lowpass");
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + demo.data.string() + "' --audio-lowpass-game").c_str()));
    // The noise clip's samples are the last second of the resource file (its bank is written last).
    const std::vector<char> resource = Bytes(demo.data / "sharedassets0.assets.resS");
    ASSERT_GT(resource.size(), 96000u);
    const fs::path noise = demo.root / "noise.raw", filtered = demo.root / "filtered.raw";
    {
        std::ofstream out(noise, std::ios::binary);
        out.write(resource.data() + resource.size() - 96000, 96000);
    }
    // The 3D source 2 m away of 4: curve value 0.5, a cutoff of 11,005 Hz with Q 1, at the rolloff's 0.5.
    ASSERT_EQ(0, std::system(("sox -D -t raw -r 48000 -c 1 -b 16 -e signed-integer -L '" + noise.string() + "' -t raw -e signed-integer -b 16 -L '" +
                              filtered.string() + "' vol 0.5 lowpass 11005 1q")
                                 .c_str()));
    const std::vector<int16_t> expected = ReadRaw16(filtered);
    ASSERT_EQ(48000u, expected.size());
    const fs::path wav = demo.root / "lowpass.wav";
    std::string log;
    ASSERT_EQ(0, RunFiveFrames(demo, {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + wav.string()}, log)) << log;
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    std::vector<int16_t> left, right;
    ReadStereo(wav, left, right);
    ASSERT_GE(left.size(), 7u * 1024);
    int worst = 0, unfiltered = 0;
    for (size_t k = 0; k < 5 * 1024; ++k)
    {
        worst = std::max(worst, std::abs(left[1024 + k] - expected[k]));
        const int16_t raw = (int16_t)((uint8_t)resource[resource.size() - 96000 + 2 * k] | (uint8_t)resource[resource.size() - 96000 + 2 * k + 1] << 8);
        unfiltered = std::max(unfiltered, std::abs(left[1024 + k] - raw / 2));
    }
    EXPECT_LE(worst, 3);
    EXPECT_GT(unfiltered, 1000);  // the filter changed the noise
}

TEST(DemoAudio, EffectsGameEchoesThe2DSourceAndHighPassesThe3DSourceAsTheirModelsDo)
{
    AudioDemoCopy demo("effects");
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + demo.data.string() + "' --audio-effects-game").c_str()));
    // Both sources play sox's sine (the bank's samples) at half level.
    const fs::path sine = demo.root / "sine.wav", half = demo.root / "half.f32", highPassed = demo.root / "highpassed.raw";
    ASSERT_EQ(0, std::system(("sox -D -n -r 48000 -b 16 -c 1 -e signed-integer '" + sine.string() + "' synth 1 sine 440 vol 0.8").c_str()));
    ASSERT_EQ(0, std::system(("sox -D '" + sine.string() + "' -t raw -e floating-point -b 32 '" + half.string() + "' vol 0.5").c_str()));
    ASSERT_EQ(0, std::system(("sox -D '" + sine.string() + "' -t raw -e signed-integer -b 16 -L '" + highPassed.string() + "' vol 0.5 highpass 1000 1q").c_str()));
    // The echo's reference: the kit tests' plain model of it on the same half-level sine.
    const fs::path echoed = demo.root / "echoed.f32";
    ASSERT_EQ(0, std::system(("python3 '" + std::string(QORVA_SOURCE_DIR) + "/Platform/AudioKit/Tests/effect_models.py' echo '" + half.string() + "' '" +
                              echoed.string() + "' 48000 20 0.5 1 0.5")
                                 .c_str()));
    const std::vector<char> echoBytes = Bytes(echoed);
    std::vector<float> echo(echoBytes.size() / 4);
    std::memcpy(echo.data(), echoBytes.data(), echo.size() * 4);
    const std::vector<int16_t> high = ReadRaw16(highPassed);
    ASSERT_GE(echo.size(), 6u * 1024);
    ASSERT_GE(high.size(), 6u * 1024);
    const fs::path wav = demo.root / "effects.wav";
    std::string log;
    ASSERT_EQ(0, RunFiveFrames(demo, {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + wav.string()}, log)) << log;
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    std::vector<int16_t> left, right;
    ReadStereo(wav, left, right);
    ASSERT_GE(left.size(), 7u * 1024);
    int worstLeft = 0, worstRight = 0, echoGain = 0;
    for (size_t k = 0; k < 5 * 1024; ++k)
    {
        const int want = (int)std::clamp(std::nearbyint(echo[k] * 32768.0f), -32768.0f, 32767.0f);
        worstRight = std::max(worstRight, std::abs(right[1024 + k] - want));
        worstLeft = std::max(worstLeft, std::abs(left[1024 + k] - high[k]));
        echoGain = std::max(echoGain, std::abs((int)right[1024 + k]));
    }
    EXPECT_LE(worstRight, 1);
    EXPECT_LE(worstLeft, 3);
    EXPECT_GT(echoGain, (int)(0.4 * 32768 * 1.2));  // louder than the dry sine once the echoes add up
}

TEST(DemoAudio, ReverbZoneGameAddsTheRoomToItsSourcesAfterThePresetsReflectionDelay)
{
    AudioDemoCopy demo("reverbzone");
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + demo.data.string() + "' --audio-reverb-zone-game").c_str()));
    const fs::path sine = demo.root / "sine.wav", reference = demo.root / "reference.raw";
    ASSERT_EQ(0, std::system(("sox -D -n -r 48000 -b 16 -c 1 -e signed-integer '" + sine.string() + "' synth 1 sine 440 vol 0.8").c_str()));
    ASSERT_EQ(0, std::system(("sox -D '" + sine.string() + "' -t raw -e signed-integer -b 16 -L '" + reference.string() + "' vol 0.5").c_str()));
    const std::vector<int16_t> dry = ReadRaw16(reference);
    const fs::path wav = demo.root / "zone.wav";
    std::string log;
    ASSERT_EQ(0, RunFiveFrames(demo, {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + wav.string()}, log)) << log;
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    EXPECT_EQ(std::string::npos, log.find("FMOD")) << log;
    std::vector<int16_t> left, right;
    ReadStereo(wav, left, right);
    size_t first = 0;
    while (first < right.size() && right[first] == 0)
        ++first;
    ASSERT_LT(first + 4 * 1024, right.size());
    const size_t start = first - 1;  // the sine starts at 0
    // The audio game's right channel is the dry sine within 1 LSB (its own test). Here the zone's
    // generic room comes in with its early reflections, 7 ms (336 frames) after the sound starts:
    // before that the channel is the dry sine, after it the room adds to it.
    int worstBefore = 0;
    for (size_t k = 0; k < 330; ++k)
        worstBefore = std::max(worstBefore, std::abs(right[start + k] - dry[k]));
    EXPECT_LE(worstBefore, 1);
    double added = 0.0, drySum = 0.0;
    for (size_t k = 400; k < 4 * 1024; ++k)
    {
        const double d = right[start + k] - dry[k];
        added += d * d;
        drySum += (double)dry[k] * dry[k];
    }
    EXPECT_GT(added, 0.001 * drySum);
}

// "-test-crash audio-overflow" in the demo overflows the stack of the thread that mixes the game's
// sound, whatever the output: SDL's device thread (its dummy driver), the no-device mixer (no output
// driver) and the WAV writer (the update mixes, on the test's update thread). Each run ends of the
// fault with a crash folder next to the executable, whose report is a stack overflow and whose dump
// (read by the tests' reader of the format) names that thread first and every other thread.
TEST(DemoAudio, AnAudioOverflowCrashTestLeavesACrashFolderWhateverTheOutput)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> env;
        const char* crashingName;  // the start of it
    };
    const Case cases[] = {
        {"sdl_dummy", {"SDL_AUDIODRIVER=dummy", "QORVA_AUDIO_OUTPUT="}, "SDLAudioP"},
        {"no_device", {"QORVA_AUDIO_OUTPUT=none"}, "Audio Mixer (No Device)"},
        {"wav", {"QORVA_AUDIO_OUTPUT=wav"}, "Crash Test Audio Update"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        AudioDemoCopy demo((std::string("crash_") + c.label).c_str());
        std::vector<std::string> env = c.env;
        env.push_back("QORVA_AUDIO_WAV_FILE=" + (demo.root / "out.wav").string());
        PlayerRun run;
        KillOnExit guard{run};
        run.outputPath = demo.root / "output.txt";
        run.logPath = demo.data / "output_log.txt";
        run.pid = SpawnPlayer(demo.exe, run.outputPath, demo.root, {"-batchmode", "-no-dialogs", "-test-crash", "audio-overflow"}, env);
        EXPECT_EQ(run.Wait(90), 128 + SIGSEGV) << run.Output();
        const std::string log = run.Output();
        EXPECT_NE(log.find("Crashing on request (audio-overflow)"), std::string::npos) << log;
        EXPECT_EQ(log.find("Crash test: "), std::string::npos) << log;
        std::vector<fs::path> folders;
        for (const fs::directory_entry& entry : fs::directory_iterator(demo.root))
            if (entry.is_directory() && entry.path().filename().string().rfind("Crash_", 0) == 0)
                folders.push_back(entry.path());
        ASSERT_EQ(folders.size(), 1u) << log;
        std::ifstream errorLog(folders[0] / "error.log", std::ios::binary);
        const std::string report((std::istreambuf_iterator<char>(errorLog)), std::istreambuf_iterator<char>());
        EXPECT_NE(report.find(" caused a Stack Overflow (0xc00000fd)\r\n"), std::string::npos) << report.substr(0, 600);
        const std::string dump = Capture("python3 '" + std::string(QORVA_SOURCE_DIR) + "/Runtime/WindowsPlayer/Tests/Data/read_minidump.py' '" +
                                         (folders[0] / "crash.dmp").string() + "'");
        // "thread <id> <context bytes> <stack bytes> <inside> <name>", the crashing thread first.
        const size_t first = dump.find("\nthread ");
        ASSERT_NE(first, std::string::npos) << dump;
        std::istringstream line(dump.substr(first + 1, dump.find('\n', first + 1) - first - 1));
        std::string word, name;
        for (int i = 0; i < 5; ++i)
            line >> word;
        std::getline(line >> std::ws, name);
        EXPECT_EQ(name.rfind(c.crashingName, 0), 0u) << dump;
        // Every thread is named: only the main thread carries the executable's name (the graphics
        // driver's own workers are named after it starts them), and the engine's threads have their
        // whole names.
        int mainNamed = 0;
        bool asyncReader = false, loader = false;
        std::istringstream threads(dump);
        for (std::string entry; std::getline(threads, entry);)
        {
            if (entry.rfind("thread ", 0) != 0)
                continue;
            std::istringstream fields(entry);
            std::string threadName;
            for (int i = 0; i < 5; ++i)
                fields >> word;
            std::getline(fields >> std::ws, threadName);
            EXPECT_FALSE(threadName.empty()) << entry;
            mainNamed += threadName == "Demo";
            asyncReader = asyncReader || threadName == "AsyncReadManager";
            loader = loader || threadName == "Audio Sound Loader";
        }
        EXPECT_EQ(mainNamed, 1) << dump;
        EXPECT_TRUE(asyncReader) << dump;
        EXPECT_TRUE(loader) << dump;
    }
}

#ifdef QORVA_AUDIO_TEST_EFFECT_PLUGIN
// The spatializer game ships the audio tests' native plug-in in its "Plugins" folder (the tool
// copies it there): its 3D source
// gets a unit of the plug-in's spatializer, which folds the source's input to one channel at
// constant power and places it by the source's x in the listener's space (pan = x / 4, left
// (1 - pan) / 2, right (1 + pan) / 2); the engine's linear rolloff (0.5 at 2 of 4 m) reaches it
// through the source's volume.
TEST(DemoAudio, SpatializerGameRunsItsShippedSpatializerOnThe3DSourceByThePluginsFormula)
{
    AudioDemoCopy demo("spatializer");
    ASSERT_EQ(0, std::system(("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + demo.data.string() + "' --audio-spatializer-game").c_str()));
    // The tool put the plug-in there: the game runs as written.
    ASSERT_TRUE(fs::is_regular_file(demo.data / "Plugins" / "libaudio_test_effect_plugin.so"));
    const fs::path sine = demo.root / "sine.wav", half = demo.root / "half.f32";
    ASSERT_EQ(0, std::system(("sox -D -n -r 48000 -b 16 -c 1 -e signed-integer '" + sine.string() + "' synth 1 sine 440 vol 0.8").c_str()));
    ASSERT_EQ(0, std::system(("sox -D '" + sine.string() + "' -t raw -e floating-point -b 32 '" + half.string() + "' vol 0.5").c_str()));
    const std::vector<char> halfBytes = Bytes(half);
    std::vector<float> h(halfBytes.size() / 4);
    std::memcpy(h.data(), halfBytes.data(), h.size() * 4);
    ASSERT_GE(h.size(), 5u * 1024);
    const fs::path wav = demo.root / "spatializer.wav";
    std::string log;
    ASSERT_EQ(0, RunFiveFrames(demo, {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + wav.string()}, log)) << log;
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    EXPECT_EQ(std::string::npos, log.find("failed to initialize audio spatializer")) << log;
    std::vector<int16_t> left, right;
    ReadStereo(wav, left, right);
    ASSERT_GE(left.size(), 6u * 1024);
    // The 3D source: 2 m to the listener's left (x = -2, pan -0.5) at half volume; the 2D source
    // (the sine at half level on the right) is not spatialized.
    const float pan = -2.0f / 4.0f;
    int worstLeft = 0, worstRight = 0;
    for (size_t k = 0; k < 5 * 1024; ++k)
    {
        const float spatialized = h[k];
        const int wantLeft = (int)std::nearbyint(spatialized * (1.0f - pan) * 0.5f * 32768.0f);
        const int wantRight = (int)std::nearbyint((h[k] + spatialized * (1.0f + pan) * 0.5f) * 32768.0f);
        worstLeft = std::max(worstLeft, std::abs(left[1024 + k] - wantLeft));
        worstRight = std::max(worstRight, std::abs(right[1024 + k] - wantRight));
    }
    EXPECT_LE(worstLeft, 2);
    EXPECT_LE(worstRight, 2);
}
#endif
