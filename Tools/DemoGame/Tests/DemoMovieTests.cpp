// Movie textures end to end: the tests' Ogg writer (libtheoraenc, libvorbisenc) makes a movie of
// four known colours with a 330 Hz tone; the demo tool puts it on a quad that fills the main
// camera's view ("--movie-game"), its sound in the clip the 3D source plays. The real player shoots
// frame 12 and records its mix with the kit's WAV writer: the picture shows the four colours where
// the integer YUV tables put them, the WAV's left channel the movie's sound as oggdec decodes the
// same file (halved by the source's rolloff), the right channel the 2D source's sine; the movie
// script logs what the MovieTexture bindings answer.
#include "Audio/Tests/OggMovieWriter.h"
#include "DemoPictures.h"
#include "TestGameSupport.h"

#include "WavSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace fs = std::filesystem;
using demopictures::Picture;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kWidth = 160, kHeight = 120;

using wavsamples::Raw16;
using wavsamples::Stereo;

int Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }
}  // namespace

TEST(DemoMovie, TheRealPlayerDrawsTheMovieOnAQuadAndPlaysItsSound)
{
    Scratch scratch("qorva_demo_movie");
    OggMovieLayout layout;
    layout.width = 64;
    layout.height = 48;
    layout.frames = 25;
    layout.audioChannels = 2;
    layout.audioRate = 48000;
    layout.toneHz = 330.0f;
    layout.toneAmplitude = 0.5f;
    layout.duration = "1.00";
    const std::vector<uint8_t> movie = WriteOggMovie(layout);
    const fs::path movieFile = scratch.root / "movie.ogv", decoded = scratch.root / "decoded.raw", sine = scratch.root / "sine.raw";
    {
        std::ofstream out(movieFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(movie.data()), (std::streamsize)movie.size());
    }
    ASSERT_EQ(0, Shell("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + decoded.string() + "' '" + movieFile.string() + "'"));
    ASSERT_EQ(0, Shell("sox -D -n -r 48000 -c 1 -b 16 -e signed-integer -L -t raw '" + sine.string() + "' synth 1 sine 440 vol 0.4"));
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--movie-game '" + movieFile.string() + "'")) << ReadText(scratch.root / "tool.out");
    // The same movie and a tone (sox: mono, 22,050 Hz, half a second) among the game's streaming
    // assets, which its script fetches through the legacy download object.
    const fs::path streaming = game / "Demo_Data" / "StreamingAssets";
    fs::create_directories(streaming);
    fs::copy_file(movieFile, streaming / "movie.ogv");
    ASSERT_EQ(0, Shell("sox -D -n -r 22050 -c 1 -b 16 '" + (streaming / "tone.wav").string() + "' synth 0.5 sine 440 vol 0.5"));

    const fs::path shot = scratch.root / "shot.png", log = scratch.root / "player.log", wav = scratch.root / "movie.wav";
    setenv("QORVA_AUDIO_OUTPUT", "wav", 1);
    setenv("QORVA_AUDIO_WAV_FILE", wav.c_str(), 1);
    int status = -1;
    {
        // The demo's mover quits after frame 12, which the spinner shoots.
        testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                          {"-screen-width", std::to_string(kWidth), "-screen-height", std::to_string(kHeight), "-frames", "12",
                                           "-screenshot", shot.string(), "-logFile", log.string()});
        ASSERT_EQ(player.pid, waitpid(player.pid, &status, 0));
        player.pid = -1;
    }
    unsetenv("QORVA_AUDIO_OUTPUT");
    unsetenv("QORVA_AUDIO_WAV_FILE");
    const std::string text = ReadText(log);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_EQ(std::string::npos, text.find("Error executing")) << text;
    EXPECT_EQ(std::string::npos, text.find("Exception")) << text;
    // The bindings: the clip takes the movie's channels and rate; loop and play change the states.
    for (const char* line : {"DemoMovieScript: before DemoMovie 64x48 ready True playing False loop False duration 1.00 clip DemoMovieSound 2 48000",
                             "DemoMovieScript: started DemoMovie 64x48 ready True playing True loop True duration 1.00 clip DemoMovieSound 2 48000",
                             "DemoMovieScript: frame 3 DemoMovie 64x48 ready True playing True loop True duration 1.00 clip DemoMovieSound 2 48000"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
    // The downloads: a movie texture and a clip made from them (the movie's own sound clip with it),
    // and a tracker kind refused for streaming with the clip's message.
    for (const char* line : {"DemoMovieScript: WWW downloads done True True movie True clip True streamed tracker False",
                             "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.",
                             "DemoMovieScript: WWW movie 64x48 ready True duration 1.00 clip 2 48000",
                             "DemoMovieScript: WWW clip 1 22050 samples 11025 length 0.50"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;

    // The picture: the quad fills the view with the movie's four colours the right way up, each
    // the integer YUV tables' colour of the writer's Y, Cb, Cr (the flat areas decode to them).
    Picture picture;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), picture)) << text;
    auto tables = [](const uint8_t* yuv, int rgb[3]) {
        const int Y = yuv[0], U = yuv[1], V = yuv[2], ty = (298 * Y - 4768) >> 8;
        rgb[0] = std::clamp(ty + ((409 * V - 52224) >> 8), 0, 255);
        rgb[1] = std::clamp(ty - ((100 * U - 12672) >> 8) - ((208 * V - 26496) >> 8), 0, 255);
        rgb[2] = std::clamp(ty + ((516 * U - 65920) >> 8), 0, 255);
    };
    const int centres[4][2] = {{picture.width / 4, picture.height / 4}, {3 * picture.width / 4, picture.height / 4},
                               {picture.width / 4, 3 * picture.height / 4}, {3 * picture.width / 4, 3 * picture.height / 4}};
    for (int q = 0; q < 4; ++q)
    {
        int want[3];
        tables(kMovieQuadrantYCbCr[q], want);
        int worst = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
            {
                const uint8_t* p = picture.At(centres[q][0] + dx, centres[q][1] + dy);
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(p[c] - want[c]));
            }
        EXPECT_LE(worst, 2) << "quadrant " << q;
    }

    // The sound: the movie's left channel, halved by the 3D source's rolloff, from where it starts
    // (the movie hands its first buffers to the clip after its first frames); the 2D source's sine on
    // the right from the second block.
    std::vector<int16_t> left, right;
    Stereo(wav, left, right);
    const std::vector<int16_t> stereo = Raw16(decoded), sineQuiet = Raw16(sine);
    ASSERT_EQ(2u * 48000, stereo.size());
    size_t start = 0;
    while (start < left.size() && left[start] == 0)
        ++start;
    ASSERT_LT(start + 8192, left.size()) << "the movie's sound is missing";
    int worstLeft = 0, worstRight = 0;
    for (size_t k = 0; k < 8192; ++k)
        worstLeft = std::max(worstLeft, std::abs(left[start + k] - (int)std::lround(stereo[2 * k] * 0.5)));
    for (size_t k = 0; k + 1024 < right.size() && k < 8192; ++k)
        worstRight = std::max(worstRight, std::abs(right[1024 + k] - sineQuiet[k]));
    EXPECT_LE(worstLeft, 2);
    EXPECT_LE(worstRight, 1);
}

namespace
{
struct CaptureFrame
{
    int frame;
    double time;
    bool playing;
    int red;  // -1 without read-back
};

// The script's "capture frame <n> time <t> playing <b> [red <r>]" lines, in order.
std::vector<CaptureFrame> CaptureFrames(const std::string& log)
{
    std::vector<CaptureFrame> frames;
    const std::string key = "DemoMovieScript: capture frame ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
    {
        CaptureFrame f{0, 0.0, false, -1};
        char playing[8] = {};
        const int read = std::sscanf(log.c_str() + at + key.size(), "%d time %lf playing %7s red %d", &f.frame, &f.time, playing, &f.red);
        if (read >= 3)
        {
            f.playing = std::strcmp(playing, "True") == 0;
            frames.push_back(f);
        }
    }
    return frames;
}

// The movie game with `movie` under the capture frame rate of `capture` ("<fps>" or "<fps>
// numbered"), its sound recorded by the WAV writer into "<scratch>/movie.wav": the player's log,
// or a failure when it does not end by itself, well, and with the script's last line.
::testing::AssertionResult RunCaptureGame(const Scratch& scratch, const std::vector<uint8_t>& movie, const std::string& capture,
                                          std::string& text)
{
    const fs::path movieFile = scratch.root / "movie.ogv";
    {
        std::ofstream out(movieFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(movie.data()), (std::streamsize)movie.size());
    }
    const fs::path game = scratch.root / "game";
    if (testgame::MakeTestGame(scratch, game, "--movie-game '" + movieFile.string() + "'") != 0)
        return ::testing::AssertionFailure() << ReadText(scratch.root / "tool.out");
    const fs::path streaming = game / "Demo_Data" / "StreamingAssets";
    fs::create_directories(streaming);
    std::ofstream(streaming / "capture.txt") << capture << "\n";
    const fs::path log = scratch.root / "player.log", wav = scratch.root / "movie.wav";
    setenv("QORVA_AUDIO_OUTPUT", "wav", 1);
    setenv("QORVA_AUDIO_WAV_FILE", wav.c_str(), 1);
    int status = -1;
    bool ended = false;
    {
        // -frames bounds a game that never quits by itself.
        testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                          {"-screen-width", "64", "-screen-height", "48", "-frames", "600", "-logFile", log.string()});
        ended = player.WaitForExit(170, status);
    }
    unsetenv("QORVA_AUDIO_OUTPUT");
    unsetenv("QORVA_AUDIO_WAV_FILE");
    text = ReadText(log);
    if (!ended)
        return ::testing::AssertionFailure() << "the player hangs\n" << text;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "status " << status << "\n" << text;
    if (text.find("DemoMovieScript: the game went on after the movie") == std::string::npos)
        return ::testing::AssertionFailure() << "the game did not go on after the movie\n" << text;
    return ::testing::AssertionSuccess();
}

// The WAV's channel with the kit's silent reads taken out: a read of the clip's queue that finds too
// little plays 4,096 frames of silence (and the end of a movie is padded with it); a tone has no
// run of 256 zeros of its own.
std::vector<int16_t> WithoutSilentReads(const std::vector<int16_t>& channel)
{
    std::vector<int16_t> heard;
    for (size_t k = 0; k < channel.size();)
    {
        size_t zeros = 0;
        while (k + zeros < channel.size() && channel[k + zeros] == 0)
            ++zeros;
        if (zeros >= 256)
        {
            k += zeros;
            continue;
        }
        const size_t run = std::max<size_t>(zeros, 1);
        heard.insert(heard.end(), channel.begin() + (std::ptrdiff_t)k, channel.begin() + (std::ptrdiff_t)(k + run));
        k += run;
    }
    return heard;
}

// Every frame came, a capture step after the one before (none stalls inside itself), and the movie
// stopped once, not before `length` seconds, and stayed stopped; the game quit five frames later.
// Answers the index of the first stopped frame.
size_t CheckCaptureFrames(const std::vector<CaptureFrame>& frames, int fps, double length)
{
    size_t stopped = frames.size();
    for (size_t i = 0; i < frames.size(); ++i)
    {
        if (i > 0)
        {
            EXPECT_EQ(frames[i - 1].frame + 1, frames[i].frame);
            EXPECT_NEAR(1.0 / fps, frames[i].time - frames[i - 1].time, 1e-3) << frames[i].frame;
        }
        if (!frames[i].playing && stopped == frames.size())
            stopped = i;
        if (stopped < i)
            EXPECT_FALSE(frames[i].playing) << frames[i].frame;
    }
    EXPECT_LT(stopped, frames.size());
    if (stopped < frames.size())
    {
        EXPECT_GE(frames[stopped].time, length) << "stopped before its end";
        EXPECT_EQ(frames.size() - 1, stopped + 5) << "the game quits five frames after the movie";
    }
    return stopped;
}
}  // namespace

// Under a capture frame rate the clock moves only between frames: a movie with sound plays to its
// end once, the game goes on and quits by itself, and (at the mixer's rate) the WAV writer's
// recording holds the movie's whole sound up to its last sample, as oggdec decodes the same file,
// halved by the 3D source's rolloff. The mono movie at 22,050 Hz is resampled by the mix: it
// shows the end and the game going on.
TEST(DemoMovie, UnderACaptureFrameRateAMovieWithSoundPlaysToItsEndAndTheGameGoesOn)
{
    struct Row
    {
        int channels, rate, frames, fps;
    } rows[] = {{2, 48000, 30, 25}, {1, 22050, 45, 30}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.channels) + " channels at " + std::to_string(row.rate));
        Scratch scratch("qorva_demo_movie_capture");
        OggMovieLayout layout;
        layout.width = 32;
        layout.height = 16;
        layout.frames = row.frames;
        layout.fps = row.fps;
        layout.audioChannels = row.channels;
        layout.audioRate = row.rate;
        layout.toneHz = 330.0f;
        layout.toneAmplitude = 0.5f;
        layout.duration = "1.50";
        const double length = (double)row.frames / row.fps;
        std::string text;
        ASSERT_TRUE(RunCaptureGame(scratch, WriteOggMovie(layout), "30", text));
        EXPECT_NE(std::string::npos, text.find("DemoMovieScript: capture 30 duration 1.50")) << text;
        const std::vector<CaptureFrame> frames = CaptureFrames(text);
        ASSERT_GT(frames.size(), 10u) << text;
        CheckCaptureFrames(frames, 30, length);
        if (row.rate != 48000)
            continue;

        const fs::path decoded = scratch.root / "decoded.raw";
        ASSERT_EQ(0, Shell("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + decoded.string() + "' '" + (scratch.root / "movie.ogv").string() + "'"));
        std::vector<int16_t> left, right;
        Stereo(scratch.root / "movie.wav", left, right);
        const std::vector<int16_t> stereo = Raw16(decoded);
        const size_t samples = (size_t)std::lround(length * row.rate);
        ASSERT_EQ(2u * samples, stereo.size());
        const std::vector<int16_t> heard = WithoutSilentReads(left);
        ASSERT_GE(heard.size() + 2, samples) << "the end of the movie's sound is missing";
        EXPECT_LE(heard.size(), samples);
        int worst = 0;
        for (size_t k = 0; k < heard.size(); ++k)
            worst = std::max(worst, std::abs(heard[k] - (int)std::lround(stereo[2 * k] * 0.5)));
        EXPECT_LE(worst, 2);
    }
}

// Silent movies of numbered frames under a capture frame rate: the clock is the game's time from
// the frame that started the movie, and each frame is shown from its time (libtheora's granule time
// of frame f: (f + 1) / frame rate) until the next frame's, over the whole playback, none left out.
// The script reads a frame's picture back in the next frame's update (the video update runs after
// the scripts').
TEST(DemoMovie, UnderACaptureFrameRateEachFrameIsShownAtItsOwnTime)
{
    struct Row
    {
        int fps, denominator, frames, capture;
    } rows[] = {{30000, 1001, 36, 30}, {60, 1, 30, 60}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.fps) + "/" + std::to_string(row.denominator) + " fps under " + std::to_string(row.capture));
        Scratch scratch("qorva_demo_movie_numbered");
        OggMovieLayout layout;
        layout.width = 32;
        layout.height = 16;
        layout.frames = row.frames;
        layout.fps = row.fps;
        layout.fpsDenominator = row.denominator;
        layout.numberedFrames = true;
        std::string text;
        ASSERT_TRUE(RunCaptureGame(scratch, WriteOggMovie(layout), std::to_string(row.capture) + " numbered", text));
        const std::vector<CaptureFrame> frames = CaptureFrames(text);
        ASSERT_GT(frames.size(), 10u) << text;
        const double duration = (double)row.denominator / row.fps;
        const size_t stopped = CheckCaptureFrames(frames, row.capture, row.frames * duration);
        // Play runs in frame 1; its video update starts the movie at frame 1's time.
        const double origin = frames.front().time - 1.0 / row.capture;
        int last = -1;
        for (size_t i = 1; i < stopped; ++i)
        {
            const double t = frames[i - 1].time - origin;
            if (frames[i].red == 0 && last < 0)
            {
                // Black until the first frame's time.
                EXPECT_LT(t, duration + 1e-4) << "frame " << frames[i].frame << " shows no movie frame";
                continue;
            }
            // The nearest numbered grey, through the YUV tables (grey has no colour difference).
            int shown = -1, distance = 1000;
            for (int f = 0; f < row.frames; ++f)
            {
                const int want = std::clamp((298 * MovieNumberedLuma(f) - 4768) >> 8, 0, 255);
                if (std::abs(want - frames[i].red) < distance)
                {
                    distance = std::abs(want - frames[i].red);
                    shown = f;
                }
            }
            ASSERT_LE(distance, 3) << "frame " << frames[i].frame << " red " << frames[i].red << "\n" << text;
            EXPECT_GE(t, (shown + 1) * duration - 1e-4) << "frame " << frames[i].frame << " shows movie frame " << shown << " early";
            EXPECT_LT(t, (shown + 2) * duration + 1e-4) << "frame " << frames[i].frame << " shows movie frame " << shown << " late";
            // The capture rate is at least the movie's: every movie frame is shown, in order.
            EXPECT_TRUE(shown == last || shown == last + 1) << "frame " << frames[i].frame << " shows " << shown << " after " << last;
            last = shown;
        }
        EXPECT_EQ(row.frames - 1, last);
    }
}

// A silent movie of numbered frames under a capture frame rate, paused, resumed, stopped and played
// again by the script: the read-backs from the stop on are black (the stopped run left no picture),
// and after the new play each shows black until the first frame's time from the new start, then
// frames 0, 1, 2 ... each from its own time to the next one's, up to the last: no read-back after the
// new play shows a picture of the run before the stop.
TEST(DemoMovie, AMovieStoppedAndPlayedAgainShowsNothingOfItsOldRun)
{
    Scratch scratch("qorva_demo_movie_restart");
    OggMovieLayout layout;
    layout.width = 32;
    layout.height = 16;
    layout.frames = 36;
    layout.fps = 30;
    layout.numberedFrames = true;
    std::string text;
    ASSERT_TRUE(RunCaptureGame(scratch, WriteOggMovie(layout), "30 numbered restart", text));
    const std::vector<CaptureFrame> frames = CaptureFrames(text);
    ASSERT_GT(frames.size(), 60u) << text;
    // The frames the script acted in, by their lines.
    auto actedIn = [&](const std::string& what) {
        const size_t at = text.find(" after " + what);
        if (at == std::string::npos)
            return -1;
        const size_t line = text.rfind("capture frame ", at);
        return std::atoi(text.c_str() + line + 14);
    };
    const int stopFrame = actedIn("stop"), playFrame = actedIn("play");
    ASSERT_GT(stopFrame, 0) << text;
    ASSERT_EQ(stopFrame + 3, playFrame) << text;
    auto nearest = [&](int red, int& distance) {
        int shown = -1;
        distance = 1000;
        for (int f = 0; f < layout.frames; ++f)
        {
            const int want = std::clamp((298 * MovieNumberedLuma(f) - 4768) >> 8, 0, 255);
            if (std::abs(want - red) < distance)
            {
                distance = std::abs(want - red);
                shown = f;
            }
        }
        return shown;
    };
    const double duration = 1.0 / 30.0;
    int oldRun = -1;
    double playTime = -1.0;
    int last = -1;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const CaptureFrame& f = frames[i];
        SCOPED_TRACE("frame " + std::to_string(f.frame) + " red " + std::to_string(f.red));
        ASSERT_GE(f.red, 0);
        int distance = 0;
        const int shown = f.red == 0 ? -1 : nearest(f.red, distance);
        if (f.frame < stopFrame)
        {
            oldRun = std::max(oldRun, shown);
            continue;
        }
        if (f.frame <= playFrame)
        {
            EXPECT_EQ(0, f.red) << "the stopped movie still shows a picture";
            if (f.frame == playFrame)
                playTime = f.time;
            continue;
        }
        // Once the movie has ended its last frame stays.
        if (!f.playing)
            break;
        // The video update of the frame before drew what this frame reads; the new run started at
        // the video update of the frame that played it.
        const double t = frames[i - 1].time - playTime;
        if (shown < 0 && last < 0)
        {
            EXPECT_LT(t, duration + 1e-4) << "still black at the first frame's time";
            continue;
        }
        ASSERT_LE(distance, 3) << "not a frame of the movie";
        EXPECT_TRUE(shown == last || shown == last + 1) << "shows " << shown << " after " << last;
        EXPECT_GE(t, (shown + 1) * duration - 1e-4) << "movie frame " << shown << " early";
        EXPECT_LT(t, (shown + 2) * duration + 1e-4) << "movie frame " << shown << " late";
        last = shown;
    }
    EXPECT_GE(oldRun, 10) << "the first run got well into the movie";
    EXPECT_EQ(layout.frames - 1, last);
}

// A looping movie hands the sound its stream's end left decoded to the clip before it rewinds: the
// WAV's left channel (silent reads taken out) is the movie's sound twice over, halved, sample for
// sample across the seam.
TEST(DemoMovie, ALoopingMovieLosesNoSoundAtItsSeam)
{
    Scratch scratch("qorva_demo_movie_loop");
    OggMovieLayout layout;
    layout.width = 32;
    layout.height = 16;
    layout.frames = 12;
    layout.fps = 24;
    layout.audioChannels = 2;
    layout.audioRate = 48000;
    layout.toneHz = 330.0f;
    layout.toneAmplitude = 0.5f;
    layout.duration = "0.50";
    const size_t samples = 24000;
    std::string text;
    ASSERT_TRUE(RunCaptureGame(scratch, WriteOggMovie(layout), "30 loop", text));
    const fs::path decoded = scratch.root / "decoded.raw";
    ASSERT_EQ(0, Shell("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + decoded.string() + "' '" + (scratch.root / "movie.ogv").string() + "'"));
    const std::vector<int16_t> stereo = Raw16(decoded);
    ASSERT_EQ(2u * samples, stereo.size());
    std::vector<int16_t> left, right;
    Stereo(scratch.root / "movie.wav", left, right);
    const std::vector<int16_t> heard = WithoutSilentReads(left);
    ASSERT_GE(heard.size(), 2u * samples) << "fewer than two passes heard";
    int worst = 0;
    size_t first = heard.size();
    for (size_t k = 0; k < 2u * samples; ++k)
    {
        const int diff = std::abs(heard[k] - (int)std::lround(stereo[2 * (k % samples)] * 0.5));
        if (diff > 2 && first == heard.size())
            first = k;
        worst = std::max(worst, diff);
    }
    EXPECT_LE(worst, 2) << "first difference at sample " << first;
}

// Movies of three, six and eight sound channels (each channel its own tone) under a capture frame
// rate: the movie plays to its end and the game goes on, and the WAV writer's recording holds the
// whole sound to its last sample. The movie hands its channels to the kit by speaker, and the kit
// folds them down to the stereo output, here halved by the 3D source's rolloff: the left side,
// silent reads taken out, is the fold of the channels as oggdec (libvorbis) decodes the same file,
// sample for sample within the two decoders' rounding (oggdec scales by 32,768, the movie by 32,767).
TEST(DemoMovie, AMovieOfMoreThanTwoChannelsIsHeardToItsLastSample)
{
    // Each speaker of the movie's sound where the stereo output has it, the rest folded down: the
    // left side is the front left with the centre and the left surrounds at -3 dB (Vorbis order: 3 L
    // C R; 6 FL C FR RL RR LFE; 8 FL C FR SL SR RL RR LFE), the low frequencies and the right side's
    // channels nowhere.
    constexpr double kH = 0.70710678;
    const struct
    {
        int channels;
        std::vector<double> left;  // the gain of each Vorbis channel on the left
    } rows[] = {
        {6, {1, kH, 0, kH, 0, 0}},
        {3, {1, kH, 0}},
        {8, {1, kH, 0, kH, 0, kH, 0, 0}},
    };
    for (const auto& row : rows)
    {
        const int channels = row.channels;
        SCOPED_TRACE(std::to_string(channels) + " channels");
        Scratch scratch("qorva_demo_movie_channels");
        OggMovieLayout layout;
        layout.width = 32;
        layout.height = 16;
        layout.frames = 30;
        layout.fps = 25;
        layout.audioChannels = channels;
        layout.audioRate = 48000;
        layout.toneHz = 330.0f;
        layout.toneStepHz = 110.0f;
        layout.toneAmplitude = 0.2f;
        layout.duration = "1.20";
        const double length = (double)layout.frames / layout.fps;
        std::string text;
        ASSERT_TRUE(RunCaptureGame(scratch, WriteOggMovie(layout), "30", text));
        EXPECT_NE(std::string::npos, text.find("DemoMovieScript: capture 30 duration 1.20")) << text;
        const std::vector<CaptureFrame> frames = CaptureFrames(text);
        ASSERT_GT(frames.size(), 10u) << text;
        CheckCaptureFrames(frames, 30, length);

        const fs::path decoded = scratch.root / "decoded.raw";
        ASSERT_EQ(0, Shell("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + decoded.string() + "' '" + (scratch.root / "movie.ogv").string() + "'"));
        const std::vector<int16_t> reference = Raw16(decoded);
        const size_t samples = (size_t)std::lround(length * layout.audioRate);
        ASSERT_EQ((size_t)channels * samples, reference.size());
        // The left side (the right one holds the 2D source's sine as well).
        std::vector<int16_t> left, right;
        Stereo(scratch.root / "movie.wav", left, right);
        const std::vector<int16_t> heard = WithoutSilentReads(left);
        ASSERT_GE(heard.size() + 2, samples) << "the end of the movie's sound is missing";
        EXPECT_LE(heard.size(), samples);
        int worst = 0;
        size_t first = heard.size();
        for (size_t k = 0; k < heard.size() && k < samples; ++k)
        {
            double sum = 0.0;
            for (int c = 0; c < channels; ++c)
                sum += reference[k * channels + c] * row.left[c];
            const int diff = std::abs(heard[k] - (int)std::lround(sum * 0.5));
            if (diff > 2 && first == heard.size())
                first = k;
            worst = std::max(worst, diff);
        }
        EXPECT_LE(worst, 2) << "first difference at sample " << first;
    }
}
