// Vorbis sound banks end to end: oggenc (libvorbisenc) encodes a sox tone; the demo tool repacks its
// packets into a Vorbis bank ("--audio-vorbis-game"), whose clip the real player's 3D source plays
// (left channel, gain 0.5 from its rolloff) beside the audio game's 2D sine (right, volume 0.5); the
// kit's WAV writer records both. The reference is oggdec's own decode of the same Ogg file.
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include "WavSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using wavsamples::Raw16;
using wavsamples::Stereo;

int Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }
}  // namespace

TEST(DemoAudioVorbis, TheRealPlayerPlaysAVorbisBankClipAsOggdecDecodesTheSameStream)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_audio_vorbis_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(QORVA_DEMO_FOLDER, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path tone = root / "tone.wav", ogg = root / "tone.ogg", decoded = root / "decoded.raw", sine = root / "sine.raw";
    // A 48 kHz mono tone at quality 4: a configuration of the kit's setup table (the newer layout).
    ASSERT_EQ(0, Shell("sox -D -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 1 sine 330 vol 0.7"));
    ASSERT_EQ(0, Shell("oggenc -Q -q 4 -o '" + ogg.string() + "' '" + tone.string() + "'"));
    ASSERT_EQ(0, Shell("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + decoded.string() + "' '" + ogg.string() + "'"));
    ASSERT_EQ(0, Shell("sox -D -n -r 48000 -c 1 -b 16 -e signed-integer -L -t raw '" + sine.string() + "' synth 1 sine 440 vol 0.4"));
    ASSERT_EQ(0, Shell("'" + std::string(QORVA_DEMOGAME_TOOL) + "' '" + (root / "Demo_Data").string() + "' --audio-vorbis-game '" + ogg.string() + "'"));
    PlayerRun run;
    KillOnExit guard{run};
    run.outputPath = root / "output.txt";
    run.logPath = root / "Demo_Data" / "output_log.txt";
    run.pid = SpawnPlayer(root / "Demo", run.outputPath, root, {"-batchmode", "-no-dialogs", "-frames", "5"},
                          {"QORVA_AUDIO_OUTPUT=wav", "QORVA_AUDIO_WAV_FILE=" + (root / "vorbis.wav").string()});
    ASSERT_EQ(0, run.Wait(60));
    const std::string log = run.Output();
    std::vector<int16_t> left, right;
    Stereo(root / "vorbis.wav", left, right);
    const std::vector<int16_t> expected = Raw16(decoded), sineHalf = Raw16(sine);
    fs::remove_all(root);
    EXPECT_EQ(std::string::npos, log.find("Cannot create FMOD::Sound")) << log;
    EXPECT_EQ(std::string::npos, log.find("Error executing")) << log;
    ASSERT_EQ(48000u, expected.size());
    ASSERT_GE(left.size(), 5u * 1024);
    // The sources start with the second block. oggdec rounds x 32768 where the bank decoder truncates
    // x 32767; halved by the rolloff, the two differ by at most 2.
    int worstLeft = 0, worstRight = 0, loudest = 0;
    for (size_t k = 0; k + 1024 < left.size() && k < 4 * 1024; ++k)
    {
        const int want = (int)std::lround(expected[k] * 0.5);
        worstLeft = std::max(worstLeft, std::abs(left[1024 + k] - want));
        worstRight = std::max(worstRight, std::abs(right[1024 + k] - sineHalf[k]));
        loudest = std::max(loudest, std::abs((int)left[1024 + k]));
    }
    EXPECT_LE(worstLeft, 2);
    EXPECT_LE(worstRight, 1);
    EXPECT_GT(loudest, 10000);  // 0.7 x 0.5 of full scale
    for (size_t k = 0; k < 1024; ++k)
        ASSERT_EQ(0, left[k]);
}
