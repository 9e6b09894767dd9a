// The camera capture manager over scripted cameras (frames delivered from a thread of their own),
// and the capture layer's frame conversions against numpy and libjpeg's own djpeg.

#include "Input/Tests/FakeVideoCapture.h"
#include "Input/WebCamCaptureManager.h"
#include "Foundation/Log/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <linux/videodev2.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The log listener is a plain function with no context argument, so it finds the running test's
// list through this pointer. While it is null, messages are dropped.
std::vector<std::string>* gCaptureLog = nullptr;
void CaptureCameraLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gCaptureLog != nullptr)
        gCaptureLog->push_back(message.c_str());
}

// Runs each test over its own fake backend and log. GoogleTest builds a new fixture object per
// test, so counts of opens and messages start from zero.
class WebCamCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformSetVideoCaptureBackend(&backend);
        gCaptureLog = &log;
        SetLogMessageListener(CaptureCameraLog);
    }
    void TearDown() override
    {
        // The listener is removed before the pointer it uses is cleared.
        SetLogMessageListener(nullptr);
        gCaptureLog = nullptr;
        PlatformSetVideoCaptureBackend(nullptr);
    }
    // Counts entries equal to the whole text; a message that merely contains it does not count.
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : log)
            count += line == text ? 1 : 0;
        return count;
    }
    // A BGRX frame whose pixel i holds (i, i >> 8, 7, 0x55) in its four bytes.
    static std::vector<uint8_t> PatternFrame(int width, int height)
    {
        std::vector<uint8_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        for (size_t i = 0; i < frame.size() / 4; ++i)
        {
            // The index is spread over two bytes so that misplaced pixels show: pixel 300 holds 44
            // and 1. The constants 7 and 0x55 mark the red and the unused byte.
            frame[i * 4 + 0] = static_cast<uint8_t>(i);
            frame[i * 4 + 1] = static_cast<uint8_t>(i >> 8);
            frame[i * 4 + 2] = 7;
            frame[i * 4 + 3] = 0x55;
        }
        return frame;
    }

    FakeCameraBackend backend;
    std::vector<std::string> log;
};
}  // namespace

TEST_F(WebCamCapture, TheClosestFormatAndTheFrameIntervalAreChosenFromTheCapabilities)
{
    // Intervals are in units of 100 ns, so 30 frames a second is 10000000 / 30 = 333333.
    struct Case
    {
        int width, height, fps;
        int expectedWidth, expectedHeight;
        int64_t expectedInterval;  // 0: the device's own
    };
    // The closest format has the smallest sum of width and height differences. For 700 x 500 that
    // is 60 + 20 to 640 x 480, against 580 + 220 to 1280 x 720.
    const Case cases[] = {
        {640, 480, 0, 640, 480, 0},         // exact
        {700, 500, 0, 640, 480, 0},         // 60 + 20 = 80 beats 800
        {0, 0, 0, 640, 480, 0},             // the first capability's maximum
        {1280, 720, 30, 1280, 720, 400000}, // 333333 clamped to the capability's range
        {640, 480, 30, 640, 480, 333333},
        {640, 480, -5, 640, 480, 0},        // no rate asked
    };
    FakeCamera camera;
    camera.name = "Cam";
    camera.caps = {FakeCaps(640, 480, 333333, 1000000), FakeCaps(1280, 720, 400000, 2000000)};
    backend.cameras = {camera};
    for (const Case& c : cases)
    {
        // A manager per case, so no size or rate is carried over from the case before.
        WebCamCaptureManager manager;
        EXPECT_EQ(1, manager.ListDevices());
        // The rate has to be known before the setup, which is where the interval is chosen and
        // handed to the device.
        manager.SetIdealFrameRate(0, c.fps);
        ASSERT_TRUE(manager.SetupDevice(0, c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_EQ(static_cast<unsigned>(c.expectedWidth), manager.GetWidth(0));
        EXPECT_EQ(static_cast<unsigned>(c.expectedHeight), manager.GetHeight(0));
        ASSERT_FALSE(backend.lastOpened->formatsSet.empty());
        EXPECT_EQ(c.expectedInterval, backend.lastOpened->formatsSet.back().avgTimePerFrame) << c.width << "x" << c.height;
        // A second setup of a running device answers false without a word.
        const size_t lines = log.size();
        EXPECT_FALSE(manager.SetupDevice(0, c.width, c.height));
        EXPECT_EQ(lines, log.size());
        manager.StopDevice(0);
        // A stopped slot reports a size of 0 x 0, the same as one that was never set up.
        EXPECT_EQ(0u, manager.GetWidth(0));
        EXPECT_EQ(0u, manager.GetHeight(0));
    }
    EXPECT_EQ(0, Count("Error camera size should not be set more than once"));
}

TEST_F(WebCamCapture, DevicesAreListedUpToTwentyWithTheirNamesAndAMissingOneIsNamed)
{
    // Three cameras more than the manager lists. The second has a name with characters of two
    // UTF-8 bytes each, which a narrowing conversion would spoil.
    for (int i = 0; i < 23; ++i)
        backend.cameras.push_back(FakeCamera{i == 1 ? "Kamera \xC3\x84u\xC3\x9F" : "Cam " + std::to_string(i), {FakeCaps(320, 240)}});
    WebCamCaptureManager manager;
    EXPECT_EQ(20, manager.ListDevices());
    EXPECT_STREQ("Cam 0", manager.GetDeviceName(0));
    // Names keep their UTF-8 characters (not one byte of each UTF-16 unit).
    EXPECT_STREQ("Kamera \xC3\x84u\xC3\x9F", manager.GetDeviceName(1));
    // The last listed device is 19, so 20 is the first index without a name.
    EXPECT_EQ(nullptr, manager.GetDeviceName(20));

    // The cameras shrink after the listing. Setup counts the devices present at that moment, so
    // its message speaks of 2 and not of the earlier 20.
    backend.cameras.resize(2);
    EXPECT_FALSE(manager.SetupDevice(3, 640, 480));
    EXPECT_EQ(1, Count("Device 3 not found - you have 2 devices available"));
    EXPECT_FALSE(manager.SetupDevice(20, 640, 480));
    // Asking a slot that was never set up is allowed and simply reports no new frame.
    EXPECT_EQ(0, manager.IsFrameNew(3));
}

// Follows one sample from the device to the caller's picture: it is flagged as new, copied in the
// texture's byte order by GetPixels, and no longer new afterwards.
TEST_F(WebCamCapture, AFrameFromTheStreamingThreadIsTakenOnceInTheTexturesLayout)
{
    backend.cameras = {FakeCamera{"Cam", {FakeCaps(4, 3)}}};
    WebCamCaptureManager manager;
    ASSERT_TRUE(manager.SetupDevice(0, 4, 3));
    EXPECT_EQ(0, manager.IsFrameNew(0));
    const std::vector<uint8_t> frame = PatternFrame(4, 3);
    // The query on the next line expects the frame already, so Deliver must not return before the
    // sample has been handed over.
    backend.lastOpened->Deliver(frame);
    EXPECT_EQ(1, manager.IsFrameNew(0));
    // A stride wider than a row leaves the gap untouched, as it leaves each pixel's byte 0.
    const int stride = 4 * 4 + 8;
    // The stride is 16 bytes of pixels plus 8 of gap, 24 in all. Filling with 0xEE beforehand
    // makes each byte the copy leaves alone recognizable.
    std::vector<uint8_t> picture(static_cast<size_t>(stride) * 3, 0xEE);
    ASSERT_TRUE(manager.GetPixels(0, picture.data(), stride));
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 4; ++x)
        {
            const size_t i = static_cast<size_t>(row * 4 + x);
            // The source holds blue, green, red, unused; the picture holds the same bytes in
            // reverse order, with the unused one first.
            const uint8_t* p = &picture[static_cast<size_t>(row * stride + x * 4)];
            EXPECT_EQ(0xEE, p[0]);
            EXPECT_EQ(7, p[1]);                                   // red from the source's third byte
            EXPECT_EQ(static_cast<uint8_t>(i >> 8), p[2]);        // green
            EXPECT_EQ(static_cast<uint8_t>(i), p[3]);             // blue
        }
    // Byte 16 is the first one of the gap after row 0.
    EXPECT_EQ(0xEE, picture[16]);
    // The whole picture, byte for byte, as a script of its own computes it from the frame.
    {
        // The process id in the name keeps test processes running at the same time out of each
        // other's folder.
        const fs::path dir = fs::path(testing::TempDir()) / ("qorva_webcam_pixels_" + std::to_string(getpid()));
        fs::create_directories(dir);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the script opens the file.
        std::ofstream(dir / "frame.bgrx", std::ios::binary).write(reinterpret_cast<const char*>(frame.data()), static_cast<long>(frame.size()));
        // 238 is 0xEE, the fill value, so the script can also predict the bytes that stay
        // untouched.
        const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Input/Tests/Data/webcam_pixels_reference.py 4 3 " +
                                    std::to_string(stride) + " 238 " + (dir / "frame.bgrx").string() + " " + (dir / "picture").string();
        ASSERT_EQ(0, std::system(command.c_str()));
        std::ifstream in(dir / "picture", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(expected, picture);
        fs::remove_all(dir);
    }
    EXPECT_EQ(0, manager.IsFrameNew(0));
    // While a frame waits, later samples are dropped: the first one stays.
    backend.lastOpened->Deliver(frame);
    std::vector<uint8_t> other = PatternFrame(4, 3);
    // Only the first byte differs: 99 against 0 in the waiting frame. It is the blue of pixel 0,
    // which lands in picture[3], so a 0 there proves the earlier sample was kept.
    other[0] = 99;
    backend.lastOpened->Deliver(other);
    ASSERT_TRUE(manager.GetPixels(0, picture.data(), stride));
    EXPECT_EQ(0, picture[3]);
    // Taken twice without a new sample: the second waits its second and fails.
    EXPECT_FALSE(manager.GetPixels(0, picture.data(), stride));
}

// Queries that find no new frame are counted per device. Past the limit the manager reopens the
// device by itself, and the caller learns of it only when that fails.
TEST_F(WebCamCapture, AStalledDeviceIsRestartedAtThe402ndQueryAndAFailedRestartAnswersMinusOne)
{
    backend.cameras = {FakeCamera{"Cam", {FakeCaps(8, 8)}}};
    WebCamCaptureManager manager;
    ASSERT_TRUE(manager.SetupDevice(0, 8, 8));
    // A device that delivers another size: every sample is refused, no frame is ever new.
    backend.lastOpened->Deliver(std::vector<uint8_t>(100, 1));
    EXPECT_EQ(1, Count("SampleCB() - buffer sizes do not match"));
    // The first 401 fruitless queries answer 0 and leave the device open as it is.
    for (int query = 1; query <= 401; ++query)
        ASSERT_EQ(0, manager.IsFrameNew(0)) << query;
    EXPECT_EQ(1, backend.opens);
    // The restart is silent: the answer is still 0, and only the backend's count of opens shows
    // it. The size is set up again as well.
    EXPECT_EQ(0, manager.IsFrameNew(0));  // the 402nd: stalled, restarted
    EXPECT_EQ(2, backend.opens);
    EXPECT_EQ(8u, manager.GetWidth(0));
    // The restarted device counts again from 0; frames flow again.
    backend.lastOpened->Deliver(PatternFrame(8, 8));
    EXPECT_EQ(1, manager.IsFrameNew(0));
    std::vector<uint8_t> picture(8 * 8 * 4);
    EXPECT_TRUE(manager.GetPixels(0, picture.data(), 8 * 4));
    // The camera is unplugged: samples stop, the restart cannot find it.
    for (int query = 0; query < 400; ++query)
        ASSERT_EQ(0, manager.IsFrameNew(0));
    // Removed while the count is still below the limit, so the loss is noticed at the restart and
    // not earlier.
    backend.cameras.clear();
    int answer = 0;
    // Stops at the first answer other than 0, so the test does not depend on which of these
    // queries triggers the restart.
    for (int query = 0; query < 100 && answer == 0; ++query)
        answer = manager.IsFrameNew(0);
    EXPECT_EQ(-1, answer);
    EXPECT_EQ(1, Count("Device 0 not found - you have 0 devices available"));
    // The -1 is given once. After that the slot is back in its unused state, with no size and no
    // further error.
    EXPECT_EQ(0, manager.IsFrameNew(0));
    EXPECT_EQ(0u, manager.GetWidth(0));
}

// A start that fails late must undo what the setup already recorded. Otherwise the second attempt
// would be refused as a device that has its size.
TEST_F(WebCamCapture, AGraphThatDoesNotStartLeavesTheSlotFresh)
{
    backend.cameras = {FakeCamera{"Cam", {FakeCaps(8, 8)}}};
    backend.cameras[0].runFails = true;
    WebCamCaptureManager manager;
    EXPECT_FALSE(manager.SetupDevice(0, 8, 8));
    EXPECT_EQ(1, Count("Could not start graph"));
    EXPECT_EQ(0u, manager.GetWidth(0));
    backend.cameras[0].runFails = false;
    EXPECT_TRUE(manager.SetupDevice(0, 8, 8));
    EXPECT_EQ(0, Count("Error camera size should not be set more than once"));
}

TEST_F(WebCamCapture, ARangeOfMillionsOfSizesIsSearchedWithoutWalkingIt)
{
    // Stepwise 2..2,000,000,000 in steps of 2: the closest sizes to 701 x 301 are 700 and 702
    // (equally close: the smaller) and 300 and 302.
    VideoStreamCaps range = FakeCaps(2, 2);
    // Each axis offers 1000000000 sizes, so testing them one by one would never finish in
    // practice; the closest has to be computed from the minimum and the step.
    range.maxWidth = range.maxHeight = 2000000000;
    range.granularityX = range.granularityY = 2;
    backend.cameras = {FakeCamera{"Cam", {range}}};
    WebCamCaptureManager manager;
    ASSERT_TRUE(manager.SetupDevice(0, 701, 301));
    // 700 and 702 are both 1 away from 701, and 300 and 302 both 1 away from 301; the tie goes to
    // the smaller.
    EXPECT_EQ(700u, manager.GetWidth(0));
    EXPECT_EQ(300u, manager.GetHeight(0));
    manager.StopDevice(0);
    // Beyond the range's end the last size of the grid is taken (2..9 in steps of 3 ends at 8).
    range.maxWidth = range.maxHeight = 9;
    range.granularityX = range.granularityY = 3;
    backend.cameras = {FakeCamera{"Cam", {range}}};
    // The grid is 2, 5, 8, since the next step, 11, is past the maximum of 9. A width of 640
    // therefore ends at 8, not at 9, while a height of 5 is on the grid.
    ASSERT_TRUE(manager.SetupDevice(0, 640, 5));
    EXPECT_EQ(8u, manager.GetWidth(0));
    EXPECT_EQ(5u, manager.GetHeight(0));
}

namespace
{
// A V4L2 node answering from tables: formats, then per format its sizes, then per size its intervals;
// `endless` answers every index of every list.
struct ScriptedNode
{
    // The lists do not depend on each other: each format gets the same sizes, and each size the
    // same intervals.
    std::vector<uint32_t> formats;
    std::vector<v4l2_frmsizeenum> sizes;
    std::vector<v4l2_frmivalenum> intervals;
    bool endless = false;
    int calls = 0;
    // Stands in for ioctl on the node: 0 means the entry was filled in, -1 that the list has ended
    // or the request is unknown. In endless mode the first size and interval are repeated, so both
    // tables need at least one entry.
    int operator()(unsigned long request, void* argument)
    {
        ++calls;
        if (request == VIDIOC_ENUM_FMT)
        {
            v4l2_fmtdesc* d = static_cast<v4l2_fmtdesc*>(argument);
            if (!endless && d->index >= formats.size())
                return -1;
            d->pixelformat = endless ? V4L2_PIX_FMT_YUYV : formats[d->index];
            return 0;
        }
        if (request == VIDIOC_ENUM_FRAMESIZES)
        {
            v4l2_frmsizeenum* s = static_cast<v4l2_frmsizeenum*>(argument);
            if (!endless && s->index >= sizes.size())
                return -1;
            // The table entry overwrites the whole structure, including the caller's index and
            // format. They are saved first and put back, as the caller may go on using them.
            const uint32_t index = s->index, format = s->pixel_format;
            *s = endless ? sizes[0] : sizes[index];
            s->index = index;
            s->pixel_format = format;
            return 0;
        }
        if (request == VIDIOC_ENUM_FRAMEINTERVALS)
        {
            v4l2_frmivalenum* i = static_cast<v4l2_frmivalenum*>(argument);
            if (!endless && i->index >= intervals.size())
                return -1;
            const uint32_t index = i->index;
            *i = endless ? intervals[0] : intervals[index];
            i->index = index;
            return 0;
        }
        return -1;
    }
};

v4l2_frmsizeenum DiscreteSize(uint32_t width, uint32_t height)
{
    v4l2_frmsizeenum size{};
    size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
    size.discrete.width = width;
    size.discrete.height = height;
    return size;
}

// An interval is the time per frame in seconds, so 1 over 30 means 30 frames a second.
v4l2_frmivalenum DiscreteInterval(uint32_t numerator, uint32_t denominator)
{
    v4l2_frmivalenum interval{};
    interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
    interval.discrete = v4l2_fract{numerator, denominator};
    return interval;
}
}  // namespace

TEST(V4L2Capabilities, SizesOutsideTheUsableRangeAreSkippedOrClampedAndEndlessListsStop)
{
    // Discrete sizes: 0 x 480 and 20000 x 10 are skipped, 640 x 480 kept with 1/30 to 1/15 s.
    ScriptedNode node;
    // RGB24 comes first but yields no capability; only the YUYV entry is listed.
    node.formats = {V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_YUYV};
    node.sizes = {DiscreteSize(0, 480), DiscreteSize(20000, 10), DiscreteSize(640, 480)};
    node.intervals = {DiscreteInterval(1, 30), DiscreteInterval(1, 15), DiscreteInterval(1, 0)};
    std::vector<VideoStreamCaps> caps;
    ListV4L2Capabilities(std::ref(node), caps);
    ASSERT_EQ(1u, caps.size());
    EXPECT_EQ(uint32_t(kVideoSubtypeYUYV), caps[0].subtype);
    EXPECT_EQ(640, caps[0].minWidth);
    EXPECT_EQ(480, caps[0].maxHeight);
    EXPECT_EQ(0, caps[0].minFrameInterval);  // the interval of denominator 0 reads as 0
    // 10000000 / 15 = 666666.67, cut off to whole units of 100 ns.
    EXPECT_EQ(666666, caps[0].maxFrameInterval);

    // A stepwise range with a step of 0 and a maximum beyond 16384; a continuous one of 0 to 100.
    struct Case
    {
        uint32_t type, minWidth, maxWidth, step;
        int expectedMin, expectedMax, expectedStep;
        bool kept;
    };
    // The limits are 1 and 16384. A maximum above is lowered and a minimum of 0 raised, a step of
    // 0 becomes 1, and a continuous range has a step of 1 whatever the node says. A range that is
    // reversed or starts above 16384 is dropped.
    const Case cases[] = {
        {V4L2_FRMSIZE_TYPE_STEPWISE, 16, 4000000000u, 0, 16, 16384, 1, true},
        {V4L2_FRMSIZE_TYPE_STEPWISE, 16, 640, 8, 16, 640, 8, true},
        {V4L2_FRMSIZE_TYPE_CONTINUOUS, 0, 100, 7, 1, 100, 1, true},
        {V4L2_FRMSIZE_TYPE_STEPWISE, 700, 640, 2, 0, 0, 0, false},  // minimum above maximum
        {V4L2_FRMSIZE_TYPE_STEPWISE, 20000, 30000, 2, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        ScriptedNode ranged;
        ranged.formats = {V4L2_PIX_FMT_MJPEG};
        v4l2_frmsizeenum size{};
        size.type = c.type;
        // Width and height get the same range, so the expected maximum serves for both.
        size.stepwise = v4l2_frmsize_stepwise{c.minWidth, c.maxWidth, c.step, c.minWidth, c.maxWidth, c.step};
        ranged.sizes = {size, DiscreteSize(320, 240)};  // nothing after a range is read
        // The vector still holds the previous case's result. The sizes checked next hold only if
        // the call starts a new list and does not append.
        ListV4L2Capabilities(std::ref(ranged), caps);
        ASSERT_EQ(c.kept ? 1u : 0u, caps.size()) << c.minWidth << ".." << c.maxWidth;
        if (!c.kept)
            continue;
        EXPECT_EQ(c.expectedMin, caps[0].minWidth);
        EXPECT_EQ(c.expectedMax, caps[0].maxWidth);
        EXPECT_EQ(c.expectedStep, caps[0].granularityX);
        EXPECT_EQ(c.expectedMax, caps[0].maxHeight);
        EXPECT_EQ(uint32_t(kVideoSubtypeMJPG), caps[0].subtype);
    }

    // A node that answers every index of every list is read 64 formats x 256 sizes deep.
    ScriptedNode endless;
    // In this mode the node never answers -1, so only the reader's own limits can end the loops.
    // No format table is needed.
    endless.endless = true;
    endless.sizes = {DiscreteSize(8, 8)};
    endless.intervals = {DiscreteInterval(1, 30)};
    ListV4L2Capabilities(std::ref(endless), caps);
    EXPECT_EQ(64u * 256u, caps.size());
}

TEST(VideoConversion, CapturedBuffersThatCannotHoldTheFrameAreRefused)
{
    struct Case
    {
        uint32_t subtype;
        int width, height, stride;
        size_t bytes;
        bool converts;
    };
    // A frame needs its stride for each line but the last, and the last needs whole pixel pairs of
    // 4 bytes. 4 x 3 at stride 12 takes 2 * 12 + 8 = 32 bytes; 3 x 2 at stride 8 takes 8 + 8 = 16.
    // Three pixels need two pairs, so a stride of 6 is too short.
    const Case cases[] = {
        {kVideoSubtypeYUYV, 4, 3, 8, 24, true},
        {kVideoSubtypeYUYV, 4, 3, 8, 23, false},   // one byte short
        {kVideoSubtypeYUYV, 4, 3, 12, 32, true},   // padded lines: the last needs only its pixels
        {kVideoSubtypeYUYV, 4, 3, 6, 24, false},   // a line shorter than the width
        {kVideoSubtypeYUYV, 3, 2, 6, 12, false},   // an odd width still reads its last pair whole
        {kVideoSubtypeYUYV, 3, 2, 8, 16, true},
        {kVideoSubtypeYUYV, 0, 2, 8, 16, false},
        {kVideoSubtypeYUYV, 20000, 1, 40000, 40000, false},
        {kVideoSubtypeRGB32, 4, 3, 16, 48, false}, // not a capture format
        {kVideoSubtypeMJPG, 4, 3, 0, 24, false},   // not a JPEG
    };
    // The buffer really holds 64 bytes, fewer than the 40000 the widest case states. That case has
    // to be refused from its numbers alone, before a byte is read.
    std::vector<uint8_t> buffer(64, 0x80), out(4 * 3 * 4 + 4);
    for (const Case& c : cases)
        EXPECT_EQ(c.converts, ConvertV4L2Frame(c.subtype, buffer.data(), c.bytes, c.width, c.height, c.stride, out.data()))
            << c.width << "x" << c.height << " stride " << c.stride << " bytes " << c.bytes;

    // An odd width converts as the even width one larger does, less its last pixel.
    std::vector<uint8_t> yuyv(16);
    // The values climb from 40 to 235 without wrapping, so no two bytes are equal and a swapped or
    // skipped one shows.
    for (size_t i = 0; i < yuyv.size(); ++i)
        yuyv[i] = static_cast<uint8_t>(40 + 13 * i);
    std::vector<uint8_t> odd(3 * 2 * 4), even(4 * 2 * 4);
    ASSERT_TRUE(ConvertV4L2Frame(kVideoSubtypeYUYV, yuyv.data(), yuyv.size(), 3, 2, 8, odd.data()));
    ConvertYUYVToBGRXBottomUp(yuyv.data(), 4, 2, 8, even.data());
    // Three pixels are 12 bytes, so odd rows start every 12 bytes and even rows every 16. The last
    // 4 bytes of each even row are the extra pixel and are not compared.
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(even[static_cast<size_t>(row * 16 + i)], odd[static_cast<size_t>(row * 12 + i)]) << row << " " << i;
}

namespace
{
// A file that cannot be opened gives an empty vector, which the size checks in the tests then
// catch.
std::vector<uint8_t> ReadCaptureFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(VideoConversion, YUYVAgreesWithNumpyWithinOne)
{
    const int width = 64, height = 16;
    std::vector<uint8_t> yuyv(static_cast<size_t>(width) * height * 2);
    // A fixed start value gives the same bytes on each run, so a failing index can be reproduced.
    // The top byte is used because the low bits of such a generator repeat quickly.
    uint32_t state = 12345;
    for (uint8_t& byte : yuyv)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    // The extremes of every channel too.
    const uint8_t edges[][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {16, 128, 235, 128}, {235, 16, 16, 240}};
    // Each group is one pixel pair in the order Y, U, Y, V. The four groups overwrite the first 16
    // bytes, that is, 8 pixels of the first row.
    for (size_t e = 0; e < 4; ++e)
        std::copy(edges[e], edges[e] + 4, yuyv.begin() + static_cast<long>(e * 4));
    const fs::path dir = fs::path(testing::TempDir()) / ("qorva_yuyv_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "frame.yuyv", std::ios::binary).write(reinterpret_cast<const char*>(yuyv.data()), static_cast<long>(yuyv.size()));
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Input/Tests/Data/yuyv_reference.py " +
                                std::to_string(width) + " " + std::to_string(height) + " " + (dir / "frame.yuyv").string() + " " +
                                (dir / "frame.bgrx").string();
    ASSERT_EQ(0, std::system(command.c_str()));
    const std::vector<uint8_t> expected = ReadCaptureFile(dir / "frame.bgrx");
    // Checked before the comparison, which takes its length from the expected bytes: an empty
    // result would otherwise pass.
    ASSERT_EQ(static_cast<size_t>(width) * height * 4, expected.size());
    std::vector<uint8_t> ours(expected.size());
    ConvertYUYVToBGRXBottomUp(yuyv.data(), width, height, width * 2, ours.data());
    // A difference of one per channel is allowed for rounding. The first larger one ends the test
    // instead of reporting up to 4096 bytes.
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_LE(std::abs(int(ours[i]) - int(expected[i])), 1) << "byte " << i;
    fs::remove_all(dir);
}

TEST(VideoConversion, MJPEGFramesDecodeAsDjpegDecodesThem)
{
    // Both tools must be present, one to make the JPEG and the other to decode it as the
    // reference; otherwise the test is skipped, not failed.
    if (std::system("command -v cjpeg >/dev/null 2>&1 && command -v djpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cjpeg or djpeg is not installed";
    const int width = 48, height = 32;
    const fs::path dir = fs::path(testing::TempDir()) / ("qorva_mjpeg_" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        std::ofstream ppm(dir / "in.ppm", std::ios::binary);
        ppm << "P6\n" << width << " " << height << "\n255\n";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // With 48 x 32 pixels the first two channels stay in range (47 * 5 = 235, 31 * 7 =
                // 217). The product reaches 1457 and is cut to a byte.
                const char rgb[3] = {static_cast<char>(x * 5), static_cast<char>(y * 7), static_cast<char>((x * y) & 0xFF)};
                ppm.write(rgb, 3);
            }
    }
    // Begins with the input file, to be placed after the cjpeg command. The && makes the whole
    // line fail if either tool does.
    const std::string paths = (dir / "in.ppm").string() + " > " + (dir / "frame.jpg").string() + " && djpeg -ppm " +
                              (dir / "frame.jpg").string() + " > " + (dir / "out.ppm").string();
    ASSERT_EQ(0, std::system(("cjpeg -quality 85 " + paths).c_str()));
    const std::vector<uint8_t> jpeg = ReadCaptureFile(dir / "frame.jpg");
    const std::vector<uint8_t> decoded = ReadCaptureFile(dir / "out.ppm");
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // The header is 13 bytes and the pixels 48 * 32 * 3 = 4608, so 4621 in all. A header written
    // differently would shift each pixel read below.
    ASSERT_EQ(header.size() + static_cast<size_t>(width) * height * 3, decoded.size());
    std::vector<uint8_t> ours(static_cast<size_t>(width) * height * 4);
    ASSERT_TRUE(DecodeMJPEGToBGRXBottomUp(jpeg.data(), jpeg.size(), width, height, ours.data()));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* rgb = &decoded[header.size() + static_cast<size_t>((y * width + x) * 3)];
            // Our rows run from the bottom up: row 0 of the reference is row 31 here. The channels
            // are reversed as well, blue first.
            const uint8_t* bgrx = &ours[static_cast<size_t>(((height - 1 - y) * width + x) * 4)];
            // Equality is exact here, without the tolerance of the YUYV test, so the decoder has
            // to upsample and round just as djpeg does by default.
            ASSERT_EQ(rgb[2], bgrx[0]) << x << "," << y;
            ASSERT_EQ(rgb[1], bgrx[1]) << x << "," << y;
            ASSERT_EQ(rgb[0], bgrx[2]) << x << "," << y;
        }
    // Another size than negotiated, or damaged data, is refused.
    EXPECT_FALSE(DecodeMJPEGToBGRXBottomUp(jpeg.data(), jpeg.size(), width + 2, height, ours.data()));
    EXPECT_FALSE(DecodeMJPEGToBGRXBottomUp(jpeg.data(), 20, width, height, ours.data()));
    fs::remove_all(dir);
}
