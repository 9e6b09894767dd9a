// Video capture over V4L2, and the frame conversions into bottom-up BGRX.

#include "Platform/Windows/VideoCapture.h"

#include "Foundation/Threads/ThreadStart.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <linux/videodev2.h>
#include <mutex>
#include <poll.h>
#include <setjmp.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace
{
// Repeats a call that a signal interrupted. Other errors are returned with errno as the driver
// left it, which Stream needs to recognise EAGAIN.
int Ioctl(int fd, unsigned long request, void* argument)
{
    int result;
    do
        result = ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

// 100-ns units of a V4L2 frame interval (seconds as a fraction).
int64_t IntervalTo100ns(const v4l2_fract& interval)
{
    if (interval.denominator == 0)
        return 0;
    // Multiplies before dividing to keep the precision: 1/30 s gives 333333.
    return static_cast<int64_t>(interval.numerator) * 10000000 / interval.denominator;
}

// Sizes a driver reports are taken only within these bounds, and its lists are read only this far:
// a driver (or a node that is no camera) answering every index must not keep the listing going.
const int kMaxVideoDimension = 16384;
const uint32_t kMaxListedFormats = 64;
const uint32_t kMaxListedSizes = 256;
const uint32_t kMaxListedIntervals = 256;

// Negative sizes cast to unsigned by the caller fail here too, since -1 becomes 4294967295.
bool IsUsableSize(uint32_t width, uint32_t height)
{
    return width >= 1 && height >= 1 && width <= static_cast<uint32_t>(kMaxVideoDimension) &&
           height <= static_cast<uint32_t>(kMaxVideoDimension);
}

// One open capture node. The constructor reads its capabilities, SetFormat settles size and pixel
// format, Run maps the buffers and starts the capture thread, and Stop undoes Run. Device requests
// go through m_Query, so a caller can supply its own, while mmap and poll use m_Fd directly.
class V4L2Device : public VideoCaptureDevice
{
public:
    V4L2Device(int fd, V4L2Query query) : m_Fd(fd), m_Query(std::move(query))
    {
        // The lambda captures the descriptor by value and so does not depend on this object. It
        // must be set before the listing, which already sends requests.
        if (!m_Query)
            m_Query = [fd](unsigned long request, void* argument) { return Ioctl(fd, request, argument); };
        ListV4L2Capabilities(m_Query, m_Caps);
    }
    ~V4L2Device() override
    {
        // The thread polls m_Fd, so it has to end before the descriptor is closed.
        Stop();
        if (m_Fd >= 0)
            close(m_Fd);
    }

    int GetNumberOfCapabilities() override { return static_cast<int>(m_Caps.size()); }
    bool GetStreamCaps(int index, VideoStreamCaps& caps) override
    {
        if (index < 0 || index >= static_cast<int>(m_Caps.size()))
            return false;
        caps = m_Caps[static_cast<size_t>(index)];
        return true;
    }
    bool GetFormat(VideoFormat& format) override
    {
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (m_Query(VIDIOC_G_FMT, &f) < 0 || !IsUsableSize(f.fmt.pix.width, f.fmt.pix.height))
            return false;
        format.width = static_cast<int>(f.fmt.pix.width);
        format.height = static_cast<int>(f.fmt.pix.height);
        // Every pixel format other than MJPEG is reported as YUYV. When Run hands this result to
        // SetFormat, the driver is thereby asked for YUYV.
        format.subtype = f.fmt.pix.pixelformat == V4L2_PIX_FMT_MJPEG ? kVideoSubtypeMJPG : kVideoSubtypeYUYV;
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // An unknown rate becomes 0, which SetFormat takes as leaving the rate alone.
        format.avgTimePerFrame = m_Query(VIDIOC_G_PARM, &parm) == 0 ? IntervalTo100ns(parm.parm.capture.timeperframe) : 0;
        return true;
    }
    HRESULT SetFormat(const VideoFormat& format) override
    {
        if (format.subtype != kVideoSubtypeYUYV && format.subtype != kVideoSubtypeMJPG)
            return E_FAIL_VIDEO;
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.width = static_cast<uint32_t>(format.width);
        f.fmt.pix.height = static_cast<uint32_t>(format.height);
        f.fmt.pix.pixelformat = format.subtype == kVideoSubtypeMJPG ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
        f.fmt.pix.field = V4L2_FIELD_NONE;
        // A driver may succeed and still change the size to one it supports, so the result is
        // compared with the request: 1280x720 answered with 1024x576 is refused. The members below
        // are set after this check, so a refused format does not replace the earlier one.
        if (!IsUsableSize(static_cast<uint32_t>(format.width), static_cast<uint32_t>(format.height)) ||
            m_Query(VIDIOC_S_FMT, &f) < 0 || f.fmt.pix.width != static_cast<uint32_t>(format.width) ||
            f.fmt.pix.height != static_cast<uint32_t>(format.height))
            return E_FAIL_VIDEO;
        // A YUYV line holds two bytes a pixel (pairs of pixels share four bytes); a driver that names
        // a shorter line gets one of that length.
        const uint32_t lineBytes = static_cast<uint32_t>((format.width + 1) / 2) * 4;
        // For width 5 the line holds three pairs, so at least 12 bytes.
        if (format.subtype == kVideoSubtypeYUYV && f.fmt.pix.bytesperline < lineBytes)
            f.fmt.pix.bytesperline = lineBytes;
        m_Width = format.width;
        m_Height = format.height;
        m_Subtype = format.subtype;
        m_Stride = static_cast<int>(f.fmt.pix.bytesperline);
        if (format.avgTimePerFrame > 0)
        {
            v4l2_streamparm parm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // V4L2 wants a fraction of a second, so the 100-ns count goes over ten million:
            // 333333/10000000 is about 30 frames a second.
            parm.parm.capture.timeperframe.numerator = static_cast<uint32_t>(format.avgTimePerFrame);
            parm.parm.capture.timeperframe.denominator = 10000000;
            m_Query(VIDIOC_S_PARM, &parm);  // a driver may keep its own rate
        }
        return S_OK;
    }
    HRESULT Run(VideoSampleCallback* callback) override
    {
        // Width 0 means SetFormat has not succeeded yet; the device's current format is then
        // adopted, which also fills in the stride and subtype.
        if (m_Width == 0)
        {
            VideoFormat current;
            if (!GetFormat(current) || SetFormat(current) != S_OK)
                return E_FAIL_VIDEO;
        }
        v4l2_requestbuffers request{};
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        // The driver may grant a different number than the four asked for, so the loop below
        // follows the count it returned.
        if (m_Query(VIDIOC_REQBUFS, &request) < 0 || request.count == 0 || request.count > kMaxBuffers)
            return E_FAIL_VIDEO;
        for (uint32_t i = 0; i < request.count; ++i)
        {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (m_Query(VIDIOC_QUERYBUF, &buffer) < 0)
                return E_FAIL_VIDEO;
            void* memory = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_Fd, buffer.m.offset);
            if (memory == MAP_FAILED)
                return E_FAIL_VIDEO;
            // Recorded before the buffer is queued, so that Stop can unmap it even if a later step
            // of Run fails.
            m_Buffers.push_back(Mapped{memory, buffer.length});
            // A driver fills queued buffers only, so all of them are handed over before streaming
            // starts.
            if (m_Query(VIDIOC_QBUF, &buffer) < 0)
                return E_FAIL_VIDEO;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (m_Query(VIDIOC_STREAMON, &type) < 0)
            return E_FAIL_VIDEO;
        // The stop descriptor, the frame and the callback are all in place before the thread
        // starts, because Stream uses them without a lock.
        m_StopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Four bytes a pixel: 640x480 takes 1228800 bytes. The buffer is sized once here and
        // reused for every frame.
        m_Frame.assign(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) * 4, 0);
        // Not owned. It is called on the capture thread and must stay valid until Stop has
        // returned.
        m_Callback = callback;
        m_Thread = StartEngineThread("Webcam Capture", [this] { Stream(); });
        return S_OK;
    }
    // Can be called repeatedly, and also after a failed Run, when there is no thread but buffers
    // may be mapped. It must not be called from SampleCB, which runs on the very thread being
    // joined.
    void Stop() override
    {
        if (m_Thread.joinable())
        {
            // The write makes the eventfd readable, which wakes the poll in Stream even when no
            // frames arrive.
            uint64_t one = 1;
            (void)!write(m_StopFd, &one, sizeof(one));
            // Stream reads the mappings and m_StopFd, so both are released after the join.
            m_Thread.join();
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            m_Query(VIDIOC_STREAMOFF, &type);
        }
        for (const Mapped& mapped : m_Buffers)
            munmap(mapped.memory, mapped.length);
        m_Buffers.clear();
        if (m_StopFd >= 0)
            close(m_StopFd);
        m_StopFd = -1;
    }

private:
    struct Mapped
    {
        void* memory;
        size_t length;
    };

    void Stream()
    {
        pollfd fds[2] = {{m_Fd, POLLIN, 0}, {m_StopFd, POLLIN, 0}};
        for (;;)
        {
            // There is no timeout: a frame, a device error, the stop event or a signal ends the
            // wait.
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            // Tested before the device, so a steady flow of frames cannot delay stopping.
            if (fds[1].revents != 0)
                return;
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return;  // the device is gone: frames stop, the manager sees the stall
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (m_Query(VIDIOC_DQBUF, &buffer) < 0)
            {
                // Open uses O_NONBLOCK, so a wake-up without a finished frame gives EAGAIN, and
                // the loop goes back to waiting.
                if (errno == EAGAIN)
                    continue;
                return;
            }
            if (buffer.index < m_Buffers.size())
            {
                const Mapped& mapped = m_Buffers[buffer.index];
                const uint8_t* data = static_cast<const uint8_t*>(mapped.memory);
                // The reported length is limited to the mapping, so neither the conversion nor the
                // callback is given bytes beyond it.
                const size_t used = std::min<size_t>(buffer.bytesused, mapped.length);
                // Seconds as a fraction: 12 s and 500000 µs give 12.5.
                const double time = static_cast<double>(buffer.timestamp.tv_sec) + buffer.timestamp.tv_usec * 1e-6;
                // A frame that does not convert still reaches the callback, with its own length, so
                // that a wrong size is seen there.
                if (ConvertV4L2Frame(m_Subtype, data, used, m_Width, m_Height, m_Stride, m_Frame.data()))
                    m_Callback->SampleCB(time, m_Frame.data(), static_cast<long>(m_Frame.size()));
                else
                    m_Callback->SampleCB(time, data, static_cast<long>(used));
            }
            // The buffer goes back to the driver after the callback has returned, so the data
            // stays unchanged during the call and must not be kept after it. Without this step the
            // driver would run out of buffers and the frames would stop.
            m_Query(VIDIOC_QBUF, &buffer);
        }
    }

    static constexpr uint32_t kMaxBuffers = 32;

    // Owned by this object and closed in the destructor.
    int m_Fd;
    V4L2Query m_Query;
    // Holds -1 whenever no capture has been started or Stop has finished.
    int m_StopFd = -1;
    std::vector<VideoStreamCaps> m_Caps;
    int m_Width = 0, m_Height = 0, m_Stride = 0;
    uint32_t m_Subtype = kVideoSubtypeYUYV;
    std::vector<Mapped> m_Buffers;
    // Written by the capture thread while it runs; the callback sees this same memory, which the
    // next converted frame overwrites.
    std::vector<uint8_t> m_Frame;
    VideoSampleCallback* m_Callback = nullptr;
    std::thread m_Thread;
};

// Finds cameras by looking through the device nodes and opens them by path. It keeps no state of
// its own between calls.
class V4L2Backend : public VideoCaptureBackend
{
public:
    void Enumerate(std::vector<VideoDeviceInfo>& devices) override
    {
        devices.clear();
        // The number is kept beside the path so that sorting is numeric: video2 comes before
        // video10, which sorting by name would reverse.
        std::vector<std::pair<long, std::string> > nodes;
        if (DIR* dir = opendir("/dev"))
        {
            while (dirent* entry = readdir(dir))
                if (std::strncmp(entry->d_name, "video", 5) == 0 && entry->d_name[5] >= '0' && entry->d_name[5] <= '9')
                    nodes.emplace_back(std::strtol(entry->d_name + 5, nullptr, 10), std::string("/dev/") + entry->d_name);
            closedir(dir);
        }
        std::sort(nodes.begin(), nodes.end());
        for (const auto& node : nodes)
        {
            int fd = open(node.second.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            // A node that cannot be opened, for example for lack of permission, is left out and
            // the listing goes on.
            if (fd < 0)
                continue;
            v4l2_capability capability{};
            if (Ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0)
            {
                // A driver with several nodes reports the abilities of them all in capabilities;
                // device_caps, when present, describes the opened node alone.
                const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
                // Streaming is required because Run works with mapped buffers. The card name sits
                // in a fixed array, so its length is bounded by the array instead of trusting a
                // terminator.
                if ((caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0)
                    devices.push_back(VideoDeviceInfo{std::string(reinterpret_cast<const char*>(capability.card),
                                                                  strnlen(reinterpret_cast<const char*>(capability.card), sizeof(capability.card))),
                                                      node.second});
            }
            close(fd);
        }
    }
    VideoCaptureDevice* Open(const VideoDeviceInfo& device, HRESULT& status) override
    {
        int fd = open(device.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            status = VFW_E_NOT_FOUND;
            return nullptr;
        }
        status = S_OK;
        // The device takes over the descriptor. An empty query makes its constructor use real
        // ioctl calls.
        return new V4L2Device(fd, V4L2Query());
    }
};

V4L2Backend gV4L2Backend;
// Null selects the built-in V4L2 backend.
std::atomic<VideoCaptureBackend*> gBackend{nullptr};

struct JpegError
{
    // Must stay the first member: libjpeg knows the address of manager alone, and JpegErrorExit
    // casts it back to the whole struct.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info)
{
    // libjpeg requires that its error handler does not return, and its default one ends the
    // process. The jump leads back to the setjmp in DecodeMJPEGToBGRXBottomUp.
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}
}  // namespace

VideoCaptureBackend& PlatformGetVideoCaptureBackend()
{
    // Loaded once into a local, so a change made between the test and the use cannot turn it into
    // null.
    VideoCaptureBackend* backend = gBackend.load();
    return backend != nullptr ? *backend : gV4L2Backend;
}

void PlatformSetVideoCaptureBackend(VideoCaptureBackend* backend) { gBackend.store(backend); }

// The conversion below is written so that the compiler vectorises its row loop (integer min/max
// instead of branches, one 32-bit store a pixel); GCC does so at -O2 only when asked to.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif
namespace
{
// One pixel of BT.601 studio-range YUV in 8.8 fixed point (c = 298 (Y - 16)), as BGRX in a
// little-endian word.
inline uint32_t BGRXPixel(int c, int u, int v)
{
    // Adding 128 rounds before the shift drops the 8 fraction bits, and the clamp catches colours
    // outside the range. With u = v = 0, Y = 235 gives c = 298 * 219 = 65262, and (65262 + 128) >>
    // 8 = 255, which is white; Y = 16 gives 0, which is black.
    const int b = std::min(std::max((c + 516 * u + 128) >> 8, 0), 255);
    const int g = std::min(std::max((c - 100 * u - 208 * v + 128) >> 8, 0), 255);
    const int r = std::min(std::max((c + 409 * v + 128) >> 8, 0), 255);
    return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 | 0xFF000000u;
}

// A pixel's four bytes written as one word, wherever the row starts.
typedef uint32_t __attribute__((may_alias, aligned(1))) PixelWord;
}  // namespace

// Checks nothing itself: ConvertV4L2Frame makes sure that the stride and the data cover every row.
// bgrx must hold width * height * 4 bytes and must not overlap the input, as __restrict promises.
void ConvertYUYVToBGRXBottomUp(const uint8_t* yuyv, int width, int height, int srcStride, uint8_t* bgrx)
{
    const int pairs = width / 2;
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* __restrict in = yuyv + static_cast<size_t>(row) * static_cast<size_t>(srcStride);
        // Turns the picture over: with 640x480, input row 0 goes to output row 479, at byte
        // 1226240.
        PixelWord* __restrict out = reinterpret_cast<PixelWord*>(bgrx + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width) * 4);
        for (int p = 0; p < pairs; ++p)
        {
            // Both pixels of a pair share one u and one v; the bytes run Y0, U, Y1, V, and the
            // chroma values are centred on 128.
            const int u = in[4 * p + 1] - 128, v = in[4 * p + 3] - 128;
            out[2 * p] = BGRXPixel(298 * (in[4 * p] - 16), u, v);
            out[2 * p + 1] = BGRXPixel(298 * (in[4 * p + 2] - 16), u, v);
        }
        // An odd width ends with the first pixel of a last pair.
        if ((width & 1) != 0)
            out[2 * pairs] = BGRXPixel(298 * (in[4 * pairs] - 16), in[4 * pairs + 1] - 128, in[4 * pairs + 3] - 128);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

// Decodes one JPEG picture of exactly the given size. If the data breaks off with an error midway,
// bgrx may already hold some of the rows although the result is false.
bool DecodeMJPEGToBGRXBottomUp(const uint8_t* jpeg, size_t size, int width, int height, uint8_t* bgrx)
{
    if (jpeg == nullptr || size == 0 || width <= 0 || height <= 0)
        return false;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegSilence;
    // Any libjpeg error after this point returns here with a nonzero value. It has to be set
    // before the first call that can fail.
    if (setjmp(error.jump) != 0)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg, static_cast<unsigned long>(size));
    // The caller's buffer is sized for width and height, so a picture of another size is refused
    // before a row is written.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || static_cast<int>(info.image_width) != width ||
        static_cast<int>(info.image_height) != height)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Lets the library write four-byte pixels straight into the output row, without a second
    // conversion; it has to be chosen before decompression starts.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height)
    {
        // output_scanline counts the rows already read, so the row pointer starts at the last
        // output row and moves up.
        JSAMPROW row = bgrx + static_cast<size_t>(height - 1 - static_cast<int>(info.output_scanline)) * static_cast<size_t>(width) * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The new device owns fd and closes it when destroyed. A negative fd is never closed.
VideoCaptureDevice* CreateV4L2CaptureDevice(int fd, V4L2Query query) { return new V4L2Device(fd, std::move(query)); }

// Builds one entry per discrete frame size, or one per format when the driver gives a range. Just
// YUYV and MJPEG are listed, as SetFormat accepts no others.
void ListV4L2Capabilities(const V4L2Query& query, std::vector<VideoStreamCaps>& capabilities)
{
    capabilities.clear();
    for (uint32_t f = 0; f < kMaxListedFormats; ++f)
    {
        v4l2_fmtdesc description{};
        description.index = f;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Drivers mark the end of a list by failing the request, so an error ends the loop
        // normally here and in the two loops below.
        if (query(VIDIOC_ENUM_FMT, &description) < 0)
            break;
        uint32_t subtype = 0;
        if (description.pixelformat == V4L2_PIX_FMT_YUYV)
            subtype = kVideoSubtypeYUYV;
        else if (description.pixelformat == V4L2_PIX_FMT_MJPEG)
            subtype = kVideoSubtypeMJPG;
        if (subtype == 0)
            continue;
        for (uint32_t s = 0; s < kMaxListedSizes; ++s)
        {
            v4l2_frmsizeenum size{};
            size.index = s;
            size.pixel_format = description.pixelformat;
            if (query(VIDIOC_ENUM_FRAMESIZES, &size) < 0)
                break;
            VideoStreamCaps caps;
            caps.subtype = subtype;
            uint32_t probeWidth, probeHeight;
            const bool discrete = size.type == V4L2_FRMSIZE_TYPE_DISCRETE;
            if (discrete)
            {
                // Skips this size alone; later indexes may still hold usable ones.
                if (!IsUsableSize(size.discrete.width, size.discrete.height))
                    continue;
                caps.minWidth = caps.maxWidth = static_cast<int>(size.discrete.width);
                caps.minHeight = caps.maxHeight = static_cast<int>(size.discrete.height);
                probeWidth = size.discrete.width;
                probeHeight = size.discrete.height;
            }
            else
            {
                // A range is kept within the usable sizes; a continuous one steps by one pixel.
                const v4l2_frmsize_stepwise& range = size.stepwise;
                // Limits the driver's range before the casts to int: 0 to 20000 becomes 1 to
                // 16384.
                const uint32_t minWidth = std::max<uint32_t>(range.min_width, 1), minHeight = std::max<uint32_t>(range.min_height, 1);
                const uint32_t maxWidth = std::min<uint32_t>(range.max_width, kMaxVideoDimension);
                const uint32_t maxHeight = std::min<uint32_t>(range.max_height, kMaxVideoDimension);
                // Nothing usable remains of the range, and a range is a single entry, so this
                // format is done.
                if (!IsUsableSize(minWidth, minHeight) || maxWidth < minWidth || maxHeight < minHeight)
                    break;
                caps.minWidth = static_cast<int>(minWidth);
                caps.maxWidth = static_cast<int>(maxWidth);
                caps.minHeight = static_cast<int>(minHeight);
                caps.maxHeight = static_cast<int>(maxHeight);
                // A step reported as 0 becomes 1, so the granularity is at least one pixel.
                caps.granularityX = size.type == V4L2_FRMSIZE_TYPE_STEPWISE ? static_cast<int>(std::clamp<uint32_t>(range.step_width, 1, kMaxVideoDimension)) : 1;
                caps.granularityY = size.type == V4L2_FRMSIZE_TYPE_STEPWISE ? static_cast<int>(std::clamp<uint32_t>(range.step_height, 1, kMaxVideoDimension)) : 1;
                // Intervals are asked for one particular size; a range is represented by its
                // largest.
                probeWidth = maxWidth;
                probeHeight = maxHeight;
            }
            for (uint32_t i = 0; i < kMaxListedIntervals; ++i)
            {
                v4l2_frmivalenum interval{};
                interval.index = i;
                interval.pixel_format = description.pixelformat;
                interval.width = probeWidth;
                interval.height = probeHeight;
                if (query(VIDIOC_ENUM_FRAMEINTERVALS, &interval) < 0)
                    break;
                int64_t low, high;
                if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE)
                    low = high = IntervalTo100ns(interval.discrete);
                else
                {
                    low = IntervalTo100ns(interval.stepwise.min);
                    high = IntervalTo100ns(interval.stepwise.max);
                }
                // The first interval sets both bounds and later ones widen them: 1/30 s and 1/15 s
                // give 333333 and 666666. If the driver lists none, the fields stay as
                // VideoStreamCaps starts them.
                caps.minFrameInterval = i == 0 ? low : std::min(caps.minFrameInterval, low);
                caps.maxFrameInterval = i == 0 ? high : std::max(caps.maxFrameInterval, high);
                // A range of intervals is described completely by its first entry.
                if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE)
                    break;
            }
            capabilities.push_back(caps);
            if (!discrete)
                break;
        }
    }
}

// Checks a raw frame against its claimed geometry before converting it. On false, Stream passes
// the raw bytes to the callback instead.
bool ConvertV4L2Frame(uint32_t subtype, const uint8_t* data, size_t bytesUsed, int width, int height, int stride, uint8_t* bgrx)
{
    if (data == nullptr || width < 1 || height < 1 || width > kMaxVideoDimension || height > kMaxVideoDimension)
        return false;
    // A compressed frame has no line length, so stride plays no part here; the decoder checks the
    // size itself.
    if (subtype == kVideoSubtypeMJPG)
        return DecodeMJPEGToBGRXBottomUp(data, bytesUsed, width, height, bgrx);
    if (subtype != kVideoSubtypeYUYV)
        return false;
    const size_t lineBytes = static_cast<size_t>((width + 1) / 2) * 4;
    // The last line need not carry its padding: 640x480 with stride 1300 needs 1300 * 479 + 1280 =
    // 623980 bytes. A shorter frame is refused, because the row loop would read past its end.
    if (stride < 0 || static_cast<size_t>(stride) < lineBytes ||
        bytesUsed < static_cast<size_t>(stride) * static_cast<size_t>(height - 1) + lineBytes)
        return false;
    ConvertYUYVToBGRXBottomUp(data, width, height, stride, bgrx);
    return true;
}
