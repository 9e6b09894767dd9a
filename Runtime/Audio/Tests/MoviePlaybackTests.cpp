// Movie playback against movies that a small writer over libtheoraenc and libvorbisenc makes
// (OggMovieWriter): the pictures equal the integer YUV tables applied to libtheora's own planes of
// the same movie (decoded here through its current interface) and show the writer's four colours
// the right way up; the clock, sound buffer, loop and stop rules on a clock of the test's own.
#include "Audio/AudioSource.h"
#include "Audio/Tests/AudioTestSupport.h"
#include "Audio/Tests/OggMovieWriter.h"
#include "Audio/Video/MovieTexture.h"
#include "GameManagers/Downloads/WWW.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
double gNow = 0.0;
double FakeNow() { return gNow; }

struct FakeClock
{
    FakeClock()
    {
        gNow = 0.0;
        MoviePlayback::SetClock(FakeNow);
    }
    ~FakeClock() { MoviePlayback::SetClock(nullptr); }
};

class TestMovie : public MovieTexture
{
public:
    TestMovie() : MovieTexture(kMemTexture, kCreateObjectDefault) {}
};

class OverflowVideoTexture : public BaseVideoTexture
{
public:
    OverflowVideoTexture() : BaseVideoTexture(kMemTexture, kCreateObjectDefault) {}
    void Update() override {}
};

// The first frame as libtheora's current decoder gives it: planes copied with their sizes.
struct Planes
{
    int width = 0, height = 0, x = 0, y = 0;
    int yWidth = 0, yHeight = 0, uvWidth = 0, uvHeight = 0;
    std::vector<uint8_t> Y, U, V;
};
// Feeds every packet of a movie's Theora stream after its headers to libtheora's own decoder:
// `packet` gets the decoder, the stream's info and the packet, and answers whether to go on.
template<class PacketFn>
void DecodeTheoraPackets(const std::vector<uint8_t>& movie, PacketFn packetFn)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, (long)movie.size());
    std::memcpy(buffer, movie.data(), movie.size());
    ogg_sync_wrote(&sync, (long)movie.size());
    ogg_page page;
    ogg_stream_state stream;
    bool haveStream = false;
    th_info info;
    th_comment tags;
    th_setup_info* setup = nullptr;
    th_info_init(&info);
    th_comment_init(&tags);
    th_dec_ctx* decoder = nullptr;
    bool going = true;
    while (going && ogg_sync_pageout(&sync, &page) > 0)
    {
        if (!haveStream)
        {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            haveStream = true;
        }
        if (ogg_stream_pagein(&stream, &page) != 0)
            continue;
        ogg_packet packet;
        while (going && ogg_stream_packetout(&stream, &packet) > 0)
        {
            if (decoder == nullptr)
            {
                if (th_decode_headerin(&info, &tags, &setup, &packet) > 0)
                    continue;
                decoder = th_decode_alloc(&info, setup);
            }
            going = packetFn(decoder, info, packet);
        }
    }
    if (decoder)
        th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&tags);
    th_info_clear(&info);
    if (haveStream)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
}

Planes DecodeFirstFrame(const std::vector<uint8_t>& movie)
{
    Planes out;
    DecodeTheoraPackets(movie, [&](th_dec_ctx* decoder, const th_info& info, ogg_packet& packet) {
        if (th_decode_packetin(decoder, &packet, nullptr) != 0)
            return true;
        th_ycbcr_buffer planes;
        th_decode_ycbcr_out(decoder, planes);
        out.width = (int)info.pic_width;
        out.height = (int)info.pic_height;
        out.x = (int)info.pic_x;
        out.y = (int)info.pic_y;
        out.yWidth = planes[0].width;
        out.yHeight = planes[0].height;
        out.uvWidth = planes[1].width;
        out.uvHeight = planes[1].height;
        for (int r = 0; r < planes[0].height; ++r)
            out.Y.insert(out.Y.end(), planes[0].data + (ptrdiff_t)r * planes[0].stride, planes[0].data + (ptrdiff_t)r * planes[0].stride + planes[0].width);
        for (int r = 0; r < planes[1].height; ++r)
        {
            out.U.insert(out.U.end(), planes[1].data + (ptrdiff_t)r * planes[1].stride, planes[1].data + (ptrdiff_t)r * planes[1].stride + planes[1].width);
            out.V.insert(out.V.end(), planes[2].data + (ptrdiff_t)r * planes[2].stride, planes[2].data + (ptrdiff_t)r * planes[2].stride + planes[2].width);
        }
        return false;
    });
    return out;
}

int Clamp255(int v) { return std::min(255, std::max(0, v)); }

// Plays until the first frame is shown (the clock moves a frame's time per update).
bool ShowFirstFrame(TestMovie& movie, int fps)
{
    movie.Play();
    for (int update = 0; update < 50; ++update)
    {
        gNow += 1.0 / fps;
        if (movie.GetMoviePlayback().Update())
            return true;
    }
    return false;
}
}  // namespace

TEST(MoviePlayback, PicturesAreTheYuvTablesAppliedToTheDecodersPlanesTheRightWayUp)
{
    FakeClock clock;
    struct Size
    {
        int width, height;
    } sizes[] = {{64, 48}, {33, 17}, {20, 31}};  // even, odd width and height, odd height only
    for (const Size& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        OggMovieLayout layout;
        layout.width = size.width;
        layout.height = size.height;
        layout.frames = 3;
        const std::vector<uint8_t> bytes = WriteOggMovie(layout);
        const Planes planes = DecodeFirstFrame(bytes);
        ASSERT_EQ(size.width, planes.width);
        TestMovie movie;
        movie.SetMovieData(bytes.data(), bytes.size());
        movie.LoadMovie();
        ASSERT_TRUE(movie.GetMoviePlayback().HasVideo());
        ASSERT_EQ(size.width, movie.GetDataWidth());
        ASSERT_EQ(size.height, movie.GetDataHeight());
        gNow = 0.0;
        ASSERT_TRUE(ShowFirstFrame(movie, layout.fps));
        const uint8_t* image = reinterpret_cast<const uint8_t*>(movie.GetImageBuffer());
        int differ = 0, colourMisses = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
            {
                // Picture row y (from the top) is image row height - 1 - y.
                const uint8_t* pixel = image + ((size_t)(size.height - 1 - y) * size.width + x) * 4;
                const int Y = planes.Y[(size_t)(planes.y + y) * planes.yWidth + planes.x + x];
                const int U = planes.U[(size_t)((planes.y + y) / 2) * planes.uvWidth + (planes.x + x) / 2];
                const int V = planes.V[(size_t)((planes.y + y) / 2) * planes.uvWidth + (planes.x + x) / 2];
                const int ty = (298 * Y - 4768) >> 8;
                const int want[3] = {Clamp255(ty + ((409 * V - 52224) >> 8)), Clamp255(ty - ((100 * U - 12672) >> 8) - ((208 * V - 26496) >> 8)),
                                     Clamp255(ty + ((516 * U - 65920) >> 8))};
                differ += pixel[0] != 255 || pixel[1] != want[0] || pixel[2] != want[1] || pixel[3] != want[2];
                // The writer's colours, away from the quadrant edges (red, green, blue, white).
                static const int kRgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
                const int q = MovieQuadrantOf(layout, x, y);
                const bool edge = q != MovieQuadrantOf(layout, std::max(x - 2, 0), y) || q != MovieQuadrantOf(layout, std::min(x + 2, size.width - 1), y) ||
                                  q != MovieQuadrantOf(layout, x, std::max(y - 2, 0)) || q != MovieQuadrantOf(layout, x, std::min(y + 2, size.height - 1));
                if (!edge)
                    for (int c = 0; c < 3; ++c)
                        colourMisses += std::abs(pixel[1 + c] - kRgb[q][c]) > 24;
            }
        EXPECT_EQ(0, differ);
        EXPECT_EQ(0, colourMisses);
    }
}

TEST(MoviePlayback, LoadReadsDurationRateChannelsAndSizesTheSoundBuffer)
{
    struct Row
    {
        int channels;
        const char* duration;
        int bufferBytes;
        float expectDuration;
    } rows[] = {
        {0, "", 0, -1.0f},       // no sound stream; no comment
        {1, "2.5", 16384, 2.5f},  // mono: 8,192 frames
        {2, "", 16384, -1.0f},    // stereo: 4,096 frames
        {3, "0.75", 16380, 0.75f},  // three channels: 2,730 whole frames
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.channels);
        OggMovieLayout layout;
        layout.frames = 2;
        layout.audioChannels = row.channels;
        layout.duration = row.duration;
        const std::vector<uint8_t> bytes = WriteOggMovie(layout);
        MoviePlayback movie;
        ASSERT_TRUE(movie.LoadMovieData(bytes.data(), (int)bytes.size()));
        EXPECT_TRUE(movie.HasVideo());
        EXPECT_EQ(row.channels > 0, movie.HasAudio());
        EXPECT_EQ(row.channels, movie.GetMovieAudioChannelCount());
        EXPECT_EQ(row.channels > 0 ? 44100 : 0, movie.GetMovieAudioRate());
        EXPECT_EQ(row.bufferBytes, movie.GetAudioBufferUsedSize());
        EXPECT_FLOAT_EQ(row.expectDuration, movie.GetMovieDuration());
        EXPECT_EQ(64, movie.GetMovieWidth());
        EXPECT_EQ(48, movie.GetMovieHeight());
        // Theora's target bit rate is 0 (quality mode): 500,000 stands in; plus Vorbis's nominal rate.
        EXPECT_GE(movie.GetMovieBitrate(), 500000.0f);
        EXPECT_EQ(row.channels > 0, movie.GetMovieBitrate() > 500000.0f);
    }
}

TEST(MoviePlayback, BadDataIsNotLoaded)
{
    AudioTest::LogLines().clear();
    SetLogMessageListener(AudioTest::CaptureLog);
    MoviePlayback movie;
    EXPECT_FALSE(movie.LoadMovieData(nullptr, 10));
    EXPECT_TRUE(AudioTest::Logged("MoviePlayback::LoadMovieData got NULL!"));
    SetLogMessageListener(nullptr);
    EXPECT_FALSE(movie.IsLoaded());
    OggMovieLayout layout;
    layout.audioChannels = 2;
    const std::vector<uint8_t> bytes = WriteOggMovie(layout);
    const std::vector<uint8_t> noise(5000, 0x5A);
    // Not Ogg; the first page only (headers cut off); headers whose packets are damaged.
    std::vector<uint8_t> damaged = bytes;
    for (size_t i = 200; i < 400 && i < damaged.size(); ++i)
        damaged[i] ^= 0xFF;
    for (const std::vector<uint8_t>* data : std::initializer_list<const std::vector<uint8_t>*>{&noise, &damaged})
    {
        EXPECT_FALSE(movie.LoadMovieData(data->data(), (int)data->size()));
        EXPECT_FALSE(movie.IsLoaded());
        EXPECT_FALSE(movie.HasVideo() || movie.HasAudio());
    }
    EXPECT_FALSE(movie.LoadMovieData(bytes.data(), 120));
    EXPECT_FALSE(movie.IsLoaded());
    // The same object loads a good movie afterwards.
    EXPECT_TRUE(movie.LoadMovieData(bytes.data(), (int)bytes.size()));
    EXPECT_TRUE(movie.HasAudio());
}

TEST(MoviePlayback, ASilentMovieStallsAtMostATenthOfASecond)
{
    FakeClock clock;
    OggMovieLayout layout;
    layout.width = 16;
    layout.height = 16;
    const std::vector<uint8_t> bytes = WriteOggMovie(layout);
    MoviePlayback movie;
    ASSERT_TRUE(movie.LoadMovieData(bytes.data(), (int)bytes.size()));
    // Before the start the movie is at its beginning, whatever the clock says.
    gNow = 7.3;
    EXPECT_EQ(0.0, movie.GetMovieTime(false));
    movie.Play();
    gNow = 0.0;
    movie.Update();  // starts at 0 with the first frame
    // The time follows the clock while it moves by at most 0.1 s per reading; each reading twice,
    // as a frame asks more than once: the second reading of a frame after a stall stays where the
    // first put it (no second 0.1 s).
    const double clocks[] = {0.05, 0.10, 1.50, 1.55, 1.40, 1.45, 2.0 / 3.0 + 9.7, 9.8};
    const double times[] = {0.05, 0.10, 0.20, 0.25, 0.35, 0.40, 0.50, 0.60};
    for (size_t i = 0; i < 8; ++i)
    {
        gNow = clocks[i];
        EXPECT_NEAR(times[i], movie.GetMovieTime(false), 1e-9) << i;
        EXPECT_NEAR(times[i], movie.GetMovieTime(false), 1e-9) << i;
    }
}

namespace
{
// The time of each frame of a movie's Theora stream, as libtheora's current decoder gives it.
std::vector<double> FrameTimes(const std::vector<uint8_t>& movie)
{
    std::vector<double> times;
    DecodeTheoraPackets(movie, [&](th_dec_ctx* decoder, const th_info&, ogg_packet& packet) {
        ogg_int64_t granule = -1;
        if (th_decode_packetin(decoder, &packet, &granule) >= 0)
            times.push_back(th_granule_time(decoder, granule));
        return true;
    });
    return times;
}

// The frame a numbered movie's picture shows: the frame whose grey, through the YUV tables, is
// nearest to the picture's red.
int ShownFrame(const TestMovie& movie, int frames)
{
    const uint8_t* image = reinterpret_cast<const uint8_t*>(movie.GetImageBuffer());
    const int red = image[1];
    int best = -1, bestDistance = 1000;
    for (int f = 0; f < frames; ++f)
    {
        const int want = Clamp255((298 * MovieNumberedLuma(f) - 4768) >> 8);
        if (std::abs(want - red) < bestDistance)
        {
            bestDistance = std::abs(want - red);
            best = f;
        }
    }
    return bestDistance <= 3 ? best : -1;
}
}  // namespace

// A capture clock (the game's time, a fixed step a frame): over a whole playback each frame is
// shown at the first update whose movie time (the clock less the origin the first update set) has
// reached the frame's own time, and none earlier; frames between two updates are skipped.
TEST(MoviePlayback, UnderACaptureClockEachFrameIsShownAtItsOwnTime)
{
    FakeClock clock;
    struct Row
    {
        int fps, denominator, frames;
        double step;
    } rows[] = {{30000, 1001, 30, 1.0 / 30.0}, {60, 1, 30, 1.0 / 60.0}, {60, 1, 30, 1.0 / 30.0}, {12, 1, 12, 1.0 / 30.0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.fps) + "/" + std::to_string(row.denominator) + " step " + std::to_string(row.step));
        OggMovieLayout layout;
        layout.width = 16;
        layout.height = 16;
        layout.frames = row.frames;
        layout.fps = row.fps;
        layout.fpsDenominator = row.denominator;
        layout.numberedFrames = true;
        const std::vector<uint8_t> bytes = WriteOggMovie(layout);
        const std::vector<double> frameTimes = FrameTimes(bytes);
        ASSERT_EQ((size_t)row.frames, frameTimes.size());
        TestMovie movie;
        movie.SetMovieData(bytes.data(), bytes.size());
        movie.LoadMovie();
        movie.Play();
        // A game well under way: the clock is far from 0 when the movie starts.
        gNow = 123.4567;
        const double origin = gNow + row.step, duration = (double)row.denominator / row.fps;
        double previous = -1.0;
        int last = -1, shownCount = 0;
        for (int update = 0; update < 400 && movie.IsPlaying(); ++update)
        {
            gNow += row.step;
            if (!movie.GetMoviePlayback().Update() || !movie.IsPlaying())
                continue;
            const int shown = ShownFrame(movie, row.frames);
            ASSERT_GE(shown, 0) << "update " << update;
            const double t = gNow - origin;
            EXPECT_GT(shown, last) << "update " << update;
            // Shown within its own frame time: from its time until the next frame's.
            EXPECT_GE(t, frameTimes[(size_t)shown] - 1e-6) << "frame " << shown << " shown early";
            EXPECT_LT(t, frameTimes[(size_t)shown] + duration + 1e-6) << "frame " << shown << " shown late";
            // A frame left out fell wholly between two updates.
            for (int skipped = last + 1; skipped < shown; ++skipped)
            {
                EXPECT_GT(frameTimes[(size_t)skipped], previous - 1e-6) << "frame " << skipped << " skipped";
                EXPECT_LE(frameTimes[(size_t)skipped] + duration, t + 1e-6) << "frame " << skipped << " skipped";
            }
            last = shown;
            previous = t;
            ++shownCount;
        }
        EXPECT_FALSE(movie.IsPlaying());
        EXPECT_GE(last, row.frames - 2);  // the last frame may fall between the last two updates
        // Each frame is seen when updates come at least as often as frames; else one in each update.
        if (row.step <= duration + 1e-9)
            EXPECT_EQ(row.frames, shownCount);
        else
            EXPECT_GE(shownCount, (int)(row.frames * duration / row.step) - 1);
    }
}

TEST(MoviePlayback, ALoopingMovieRewindsAndAnotherStopsAtTheEnd)
{
    FakeClock clock;
    OggMovieLayout layout;
    layout.frames = 5;
    layout.width = 32;
    layout.height = 16;
    const std::vector<uint8_t> bytes = WriteOggMovie(layout);
    int shownOnce = 0;
    for (bool loop : {false, true})
    {
        SCOPED_TRACE(loop);
        TestMovie movie;
        movie.SetMovieData(bytes.data(), bytes.size());
        movie.SetLoop(loop);
        movie.LoadMovie();
        movie.Play();
        gNow = 0.0;
        int shown = 0, updates = 0;
        for (; updates < 40 && movie.IsPlaying(); ++updates)
        {
            gNow += 0.04;
            shown += movie.GetMoviePlayback().Update() ? 1 : 0;
        }
        if (!loop)
        {
            // The end of the data stops it after at most its five frames (late ones are skipped).
            EXPECT_FALSE(movie.IsPlaying());
            EXPECT_GE(shown, 1);
            EXPECT_LE(shown, 5);
            EXPECT_LT(updates, 40);
            shownOnce = shown;
        }
        else
        {
            // Forty frame times are eight times the movie: it rewinds at each end and plays on.
            EXPECT_TRUE(movie.IsPlaying());
            EXPECT_GT(shown, 3 * shownOnce);
        }
        // Stop rewinds: the movie plays again from its start.
        movie.Stop();
        EXPECT_FALSE(movie.IsPlaying());
        EXPECT_TRUE(movie.GetMoviePlayback().IsLoaded());
    }
}

// A movie played, paused, resumed, stopped and played again: the stop leaves the picture opaque
// black (nothing of the run before it), and the new run shows that black until its first frame's
// time and then frames 0, 1, 2 ... each at its own time from the new start, none of the old run.
TEST(MoviePlayback, AStoppedMovieShowsNothingOfItsRunAndPlaysAgainFromItsFirstFrame)
{
    FakeClock clock;
    OggMovieLayout layout;
    layout.width = 16;
    layout.height = 16;
    layout.frames = 30;
    layout.fps = 30;
    layout.numberedFrames = true;
    const std::vector<uint8_t> bytes = WriteOggMovie(layout);
    const std::vector<double> frameTimes = FrameTimes(bytes);
    ASSERT_EQ(30u, frameTimes.size());
    TestMovie movie;
    movie.SetMovieData(bytes.data(), bytes.size());
    movie.LoadMovie();
    const double step = 1.0 / 30.0;
    gNow = 50.0;
    movie.Play();
    int last = -1;
    auto run = [&](int updates) {
        for (int i = 0; i < updates; ++i)
        {
            gNow += step;
            movie.Update();
            if (ShownFrame(movie, 30) >= 0)
                last = ShownFrame(movie, 30);
        }
    };
    run(10);
    movie.Pause();
    gNow += 3 * step;
    movie.Play();
    run(8);
    ASSERT_GT(last, 10) << "the first run got well into the movie";
    movie.Stop();
    EXPECT_FALSE(movie.IsPlaying());
    const uint8_t* image = reinterpret_cast<const uint8_t*>(movie.GetImageBuffer());
    ASSERT_NE(nullptr, image);
    for (int p = 0; p < 16 * 16; ++p)
    {
        ASSERT_EQ(255, image[4 * p]) << "pixel " << p;
        ASSERT_EQ(0, image[4 * p + 1] | image[4 * p + 2] | image[4 * p + 3]) << "pixel " << p << " keeps a picture of the stopped run";
    }
    gNow += 3 * step;
    movie.Play();
    // The first update after the new play sets the movie's origin.
    const double origin = gNow + step;
    int shownLast = -1;
    for (int update = 0; update < 60 && movie.IsPlaying(); ++update)
    {
        gNow += step;
        const bool fresh = movie.GetMoviePlayback().Update();
        const double t = gNow - origin;
        const int shown = ShownFrame(movie, 30);
        if (!fresh)
        {
            // Nothing new: the picture stays, black until the first frame.
            EXPECT_EQ(shownLast, shown) << "update " << update;
            if (shownLast < 0)
                EXPECT_EQ(0, image[1] | image[2] | image[3]) << "update " << update << " shows neither black nor a frame";
            continue;
        }
        ASSERT_GE(shown, 0) << "update " << update;
        EXPECT_EQ(shownLast + 1, shown) << "update " << update << " shows " << shown << " after " << shownLast;
        EXPECT_GE(t, frameTimes[(size_t)shown] - 1e-6) << "frame " << shown << " shown early";
        EXPECT_LT(t, frameTimes[(size_t)shown] + step + 1e-6) << "frame " << shown << " shown late";
        shownLast = shown;
    }
    EXPECT_EQ(29, shownLast);
}

TEST(MoviePlayback, AMovieReadWholeWithItsHeadersStillPlaysItsFrames)
{
    // Two small frames and their mono sound: the two 4,096-byte reads the headers need take in
    // the whole file.
    FakeClock clock;
    OggMovieLayout layout;
    layout.width = 16;
    layout.height = 16;
    layout.frames = 2;
    layout.audioChannels = 1;
    const std::vector<uint8_t> bytes = WriteOggMovie(layout);
    ASSERT_LE(bytes.size(), 2u * MoviePlayback::kChunkSize);
    TestMovie movie;
    movie.SetMovieData(bytes.data(), bytes.size());
    movie.LoadMovie();
    movie.Play();
    int shown = 0;
    for (int update = 0; update < 20 && movie.IsPlaying(); ++update)
    {
        gNow += 0.04;
        shown += movie.GetMoviePlayback().Update() ? 1 : 0;
    }
    EXPECT_GE(shown, 1);
    EXPECT_FALSE(movie.IsPlaying());
}

TEST(MoviePlayback, VideoTexturesListUpdatesThePlayingOnes)
{
    FakeClock clock;
    OggMovieLayout layout;
    layout.frames = 4;
    const std::vector<uint8_t> bytes = WriteOggMovie(layout);
    const size_t before = BaseVideoTexture::GetVideoTextures().size();
    {
        TestMovie playing, idle;
        playing.SetMovieData(bytes.data(), bytes.size());
        idle.SetMovieData(bytes.data(), bytes.size());
        playing.AwakeFromLoad(kDefaultAwakeFromLoad);
        idle.AwakeFromLoad(kDefaultAwakeFromLoad);
        playing.AwakeFromLoad(kDefaultAwakeFromLoad);  // once in the list
        ASSERT_EQ(before + 2, BaseVideoTexture::GetVideoTextures().size());
        playing.Play();
        bool updated = false;
        for (int frame = 0; frame < 10 && !updated; ++frame)
        {
            gNow += 0.04;
            UpdateVideoTextures();
            updated = playing.DidUpdateThisFrame();
            EXPECT_FALSE(idle.DidUpdateThisFrame());
        }
        EXPECT_TRUE(updated);
        // The next frame clears the flag before updating.
        UpdateVideoTextures();
        PauseVideoTextures();
        EXPECT_FALSE(playing.IsPlaying());
        playing.MainThreadCleanup();
        EXPECT_EQ(before + 1, BaseVideoTexture::GetVideoTextures().size());
    }
    EXPECT_EQ(before, BaseVideoTexture::GetVideoTextures().size());
}

namespace
{
// A download whose bytes arrive as the test says.
class FakeDownload : public WWW
{
public:
    explicit FakeDownload(const std::vector<uint8_t>& bytes) : WWW(false, Hash128(), 0), m_Bytes(bytes) {}
    const uint8_t* GetData() override { return m_Bytes.data(); }
    const uint8_t* GetPartialData() override { return m_Bytes.data(); }
    size_t GetSize() override { return arrived; }
    size_t GetPartialSize() override { return arrived; }
    double GetETA() override { return eta; }
    void LockPartialData() override { ++locks; }
    void UnlockPartialData() override { --locks; }
    bool Cancel() override { return false; }
    float GetProgress() override { return progress; }
    float GetUploadProgress() override { return 1.0f; }
    QorvaStr GetUrl() override { return "http://movies/test.ogv"; }
    bool HasDownloadedOrMayBlock() override { return true; }
    void BlockUntilDone() override {}
    bool IsDownloadDone() override { return arrived == m_Bytes.size(); }
    size_t arrived = 0;
    float progress = 0.0f;
    double eta = 100.0;
    int locks = 0;

private:
    std::vector<uint8_t> m_Bytes;
};
}  // namespace

TEST(MoviePlayback, AStreamedMovieIsReadyOnceItsBytesAndTheEstimateAllow)
{
    OggMovieLayout layout;
    layout.frames = 25;
    layout.grain = true;
    layout.quality = 40;
    const std::vector<uint8_t> bytes = WriteOggMovie(layout);
    ASSERT_GT(bytes.size(), (size_t)MoviePlayback::kAudioBufferSize);
    FakeDownload* download = QORVA_NEW(FakeDownload, kMemWebRequest)(bytes);
    {
        TestMovie movie;
        movie.InitStream(download);
        // Fewer than 16,384 bytes: not loaded, not ready.
        download->arrived = MoviePlayback::kAudioBufferSize - 1;
        EXPECT_FALSE(movie.ReadyToPlay());
        EXPECT_FALSE(movie.GetMoviePlayback().IsLoaded());
        // Loaded, but no progress reported yet: no estimate (no division by 0), not ready.
        download->arrived = bytes.size() / 2 + MoviePlayback::kAudioBufferSize / 2;
        download->progress = 0.0f;
        EXPECT_FALSE(movie.ReadyToPlay());
        EXPECT_TRUE(movie.GetMoviePlayback().IsLoaded());
        EXPECT_FLOAT_EQ(-1.0f, movie.GetMovieDuration());
        // Half arrived: twice the bytes in all, over the stand-in Theora rate of 500,000 bits a
        // second; ready once the time left is below 1.1 x that.
        download->progress = 0.5f;
        const float estimate = (float)(int)((float)download->arrived / 0.5f) / (500000.0f * 0.125f);
        download->eta = 1.1 * estimate + 0.01;
        EXPECT_FALSE(movie.ReadyToPlay());
        EXPECT_FLOAT_EQ(estimate, movie.GetMovieDuration());
        download->eta = 1.1 * estimate - 0.01;
        EXPECT_TRUE(movie.ReadyToPlay());
        EXPECT_EQ(0, download->locks);
        EXPECT_EQ(2 + 1, download->GetReferenceCount());  // the test's, the texture's and the movie's
    }
    EXPECT_EQ(1, download->GetReferenceCount());
    download->Release();
}

TEST(MoviePlayback, AMovieSmallerThanOneAudioBufferLoadsOnceItsWholeDownloadHasArrived)
{
    OggMovieLayout layout;
    layout.frames = 2;
    const std::vector<uint8_t> bytes = WriteOggMovie(layout);
    ASSERT_LT(bytes.size(), (size_t)MoviePlayback::kAudioBufferSize);
    FakeDownload* download = QORVA_NEW(FakeDownload, kMemWebRequest)(bytes);
    {
        TestMovie movie;
        movie.InitStream(download);
        download->arrived = bytes.size() - 1;
        download->progress = 0.9f;
        EXPECT_FALSE(movie.ReadyToPlay()) << "more bytes may come";
        EXPECT_FALSE(movie.GetMoviePlayback().IsLoaded());
        download->arrived = bytes.size();
        download->progress = 1.0f;
        download->eta = 0.0;
        EXPECT_TRUE(movie.ReadyToPlay()) << "the whole movie is here";
        EXPECT_TRUE(movie.GetMoviePlayback().IsLoaded());
        EXPECT_EQ(64, movie.GetMoviePlayback().GetMovieWidth());
        EXPECT_EQ(0, download->locks);
    }
    download->Release();
}

TEST(VideoTexture, VideoMemoryWhoseSizeOverflowsIsRefused)
{
    AudioTest::LogLines().clear();
    SetLogMessageListener(AudioTest::CaptureLog);
    OverflowVideoTexture texture;
    texture.InitVideoMemory(2, INT_MAX);
    EXPECT_TRUE(AudioTest::Logged("integer overflow in addition"));
    EXPECT_EQ(nullptr, texture.GetImageBuffer());
    texture.InitVideoMemory(1 << 20, 1 << 10);
    EXPECT_TRUE(AudioTest::Logged("integer overflow in multiplication"));
    EXPECT_EQ(nullptr, texture.GetImageBuffer());
    texture.InitVideoMemory(6, 4);
    ASSERT_NE(nullptr, texture.GetImageBuffer());
    EXPECT_FLOAT_EQ(1.0f / 6.0f, texture.GetTexelSizeX());
    SetLogMessageListener(nullptr);
}

namespace
{
// The movie clock of the sound test: the test moves it between updates only (as a capture frame
// rate does); a reading inside an update only counts. An update that reads it more than 10,000
// times waits for it to move: the clock then jumps a second, so that such a wait ends (and fails).
double gFrozenNow = 0.0;
int gReadsThisUpdate = 0;
double FrozenNow()
{
    if (++gReadsThisUpdate % 10000 == 0)
        gFrozenNow += 1.0;
    return gFrozenNow;
}

class MovieSoundTest : public AudioTest::AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        UseWavOutput("movie_sound.wav");
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, manager->GetSoundManager());
        MoviePlayback::SetClock(FrozenNow);
        gFrozenNow = 0.0;
    }
    void TearDown() override
    {
        MoviePlayback::SetClock(nullptr);
        AudioManagerFixture::TearDown();
    }
};

// A source on an active object of its own playing the clip (not on awake); destroyed with
// AudioTest::DestroyWithComponents on its game object.
AudioSource* PlayOnNewSource(AudioClip* clip)
{
    GameObject* go = NewObject<GameObject>();
    go->AddComponentInternal(NewObject<Transform>());
    AudioSource* source = NewObject<AudioSource>();
    source->Reset();
    source->m_PlayOnAwake = false;
    source->m_AudioClip = PPtr<AudioClip>(clip);
    go->AddComponentInternal(source);
    go->Activate();
    source->Play();
    return source;
}
}  // namespace

// A movie with sound whose clock stands still inside each update: every update returns after a
// bounded number of readings (the last partial sound buffer, which never fills, and the last
// frame, whose time has not come, wait for later updates), the movie reaches its end, plays out
// the sound its clip holds and stops; the kit's mix holds as many sound frames as the movie has,
// its last ones too, whatever its channel count: the kit reads 4,096 frames at a time, which is a
// whole number of the movie's buffers of 16,384 bytes for one and two channels only (three and six
// channels lost up to 4,095 frames at the end), and eight channels read 2,048 at a time (4,096 of
// them never fit in the clip's queue, and such a movie was silent). The stereo output takes
// channel c on side c mod 2, so the left side holds every even channel's tone.
class MovieSoundChannelsTest : public MovieSoundTest, public testing::WithParamInterface<int>
{
};

TEST_P(MovieSoundChannelsTest, AnUpdateNeverWaitsForTheClockAndTheWholeSoundIsMixed)
{
    const int channels = GetParam();
    OggMovieLayout layout;
    layout.width = 16;
    layout.height = 16;
    layout.frames = 30;
    layout.fps = 25;
    layout.audioChannels = channels;
    layout.audioRate = 48000;
    layout.toneHz = 330.0f;
    if (channels > 2)
    {
        layout.toneAmplitude = 0.2f;
        layout.toneStepHz = 110.0f;
    }
    const std::vector<uint8_t> bytes = WriteOggMovie(layout);
    const int movieFrames = 48000 * 30 / 25;
    AudioClip* clip = NewObject<AudioClip>();
    int samplesHeard = 0, updates = 0, mostReads = 0;
    {
        TestMovie movie;
        movie.SetMovieData(bytes.data(), bytes.size());
        movie.SetMovieAudioClip(clip);
        movie.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(movie.GetMoviePlayback().HasAudio());
        ASSERT_EQ(channels, movie.GetMoviePlayback().GetMovieAudioChannelCount());
        AudioSource* source = PlayOnNewSource(clip);
        GameObject* go = &source->GetGameObject();
        movie.Play();
        for (; updates < 600 && movie.IsPlaying(); ++updates)
        {
            gFrozenNow += 1.0 / 30.0;
            manager->Update();  // one block of the WAV writer's mix
            gReadsThisUpdate = 0;
            movie.GetMoviePlayback().Update();
            mostReads = std::max(mostReads, gReadsThisUpdate);
        }
        EXPECT_FALSE(movie.IsPlaying());
        EXPECT_FALSE(source->IsPlaying()) << "the movie's end stops its sound";
        AudioTest::DestroyWithComponents(go);
        manager->CloseFMOD();
        const std::vector<char> wav = [] {
            std::ifstream in(AudioTest::ScratchPath("movie_sound.wav"), std::ios::binary);
            return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }();
        // The left channel's samples outside the kit's silent reads (a whole read of zeros each).
        std::vector<int16_t> left;
        for (size_t at = 44; at + 4 <= wav.size(); at += 4)
            left.push_back((int16_t)((uint8_t)wav[at] | (uint8_t)wav[at + 1] << 8));
        for (size_t k = 0; k < left.size();)
        {
            size_t zeros = 0;
            while (k + zeros < left.size() && left[k + zeros] == 0)
                ++zeros;
            if (zeros >= 256)
                k += zeros;
            else
            {
                samplesHeard += (int)std::max<size_t>(zeros, 1);
                k += std::max<size_t>(zeros, 1);
            }
        }
    }
    DestroySingleObject(clip);
    EXPECT_LT(mostReads, 10000) << "an update waited for the clock";
    EXPECT_LT(updates, 600);
    EXPECT_GE(samplesHeard, movieFrames - 2);
    EXPECT_LE(samplesHeard, movieFrames);
}

INSTANTIATE_TEST_SUITE_P(ChannelCounts, MovieSoundChannelsTest, testing::Values(2, 1, 3, 6, 7, 8),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Channels"; });

// The kit's read of a movie clip's queue: 4,096 frames while that many 16-bit frames fit in the
// queue (65,535 bytes at most) beside one more hand-over of the movie's buffer; fewer beyond.
TEST(MovieSound, TheKitsReadOfAMovieClipsQueueFitsBesideOneHandOver)
{
    struct Row
    {
        int channels;
        unsigned frames;
    } rows[] = {{1, 4096}, {2, 4096}, {3, 4096}, {4, 4096}, {5, 4096}, {6, 4096}, {7, 2048}, {8, 2048}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.channels);
        const unsigned frameBytes = 2u * (unsigned)row.channels;
        const unsigned handOver = frameBytes * (16384u / frameBytes);
        const unsigned frames = AudioClip::MovieReadFrames(row.channels, handOver);
        EXPECT_EQ(row.frames, frames);
        // The queue refuses a hand-over only when it holds at least 65,536 - handOver bytes: then a
        // whole read is in it.
        EXPECT_LE(frames * frameBytes, 65536u - handOver);
    }
}

// A channel that is no longer read while the movie plays its sound out (paused here) does not keep
// the movie playing: it stops after a second of its clock without progress, or after 300 updates
// when the clock stands still too.
TEST_F(MovieSoundTest, ASoundThatStopsBeingReadEndsThePlayOut)
{
    OggMovieLayout layout;
    layout.width = 16;
    layout.height = 16;
    layout.frames = 10;
    layout.fps = 25;
    layout.audioChannels = 1;
    layout.audioRate = 48000;
    const std::vector<uint8_t> bytes = WriteOggMovie(layout);
    struct Row
    {
        double step;
        int mostUpdates;
    } rows[] = {{1.0 / 30.0, 32}, {0.0, 302}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.step);
        AudioClip* clip = NewObject<AudioClip>();
        {
            TestMovie movie;
            movie.SetMovieData(bytes.data(), bytes.size());
            movie.SetMovieAudioClip(clip);
            movie.AwakeFromLoad(kDefaultAwakeFromLoad);
            AudioSource* source = PlayOnNewSource(clip);
            GameObject* go = &source->GetGameObject();
            movie.Play();
            int updates = 0;
            for (; updates < 400 && !movie.GetMoviePlayback().IsPlayingOutSound(); ++updates)
            {
                gFrozenNow += 1.0 / 30.0;
                manager->Update();
                movie.GetMoviePlayback().Update();
            }
            ASSERT_TRUE(movie.GetMoviePlayback().IsPlayingOutSound());
            EXPECT_TRUE(movie.IsPlaying());
            source->Pause();
            int after = 0;
            for (; after < 400 && movie.IsPlaying(); ++after)
            {
                gFrozenNow += row.step;
                manager->Update();
                movie.GetMoviePlayback().Update();
            }
            EXPECT_FALSE(movie.IsPlaying());
            EXPECT_LE(after, row.mostUpdates);
            EXPECT_GE(after, row.mostUpdates - 4) << "it stopped before the bound";
            AudioTest::DestroyWithComponents(go);
        }
        DestroySingleObject(clip);
    }
}
