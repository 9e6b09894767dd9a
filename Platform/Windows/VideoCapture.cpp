// Video capture over V4L2, and the frame conversions into bottom-up BGRX.

#include "Platform/Windows/VideoCapture.h"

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
inline uint8_t ClampByte(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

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
    return static_cast<int64_t>(interval.numerator) * 10000000 / interval.denominator;
}

class V4L2Device : public VideoCaptureDevice
{
public:
    explicit V4L2Device(int fd) : m_Fd(fd) { ListCaps(); }
    ~V4L2Device() override
    {
        Stop();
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
        if (Ioctl(m_Fd, VIDIOC_G_FMT, &f) < 0)
            return false;
        format.width = static_cast<int>(f.fmt.pix.width);
        format.height = static_cast<int>(f.fmt.pix.height);
        format.subtype = f.fmt.pix.pixelformat == V4L2_PIX_FMT_MJPEG ? kVideoSubtypeMJPG : kVideoSubtypeYUYV;
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.avgTimePerFrame = Ioctl(m_Fd, VIDIOC_G_PARM, &parm) == 0 ? IntervalTo100ns(parm.parm.capture.timeperframe) : 0;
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
        if (Ioctl(m_Fd, VIDIOC_S_FMT, &f) < 0 || static_cast<int>(f.fmt.pix.width) != format.width ||
            static_cast<int>(f.fmt.pix.height) != format.height)
            return E_FAIL_VIDEO;
        m_Width = format.width;
        m_Height = format.height;
        m_Subtype = format.subtype;
        m_Stride = static_cast<int>(f.fmt.pix.bytesperline);
        if (format.avgTimePerFrame > 0)
        {
            v4l2_streamparm parm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            parm.parm.capture.timeperframe.numerator = static_cast<uint32_t>(format.avgTimePerFrame);
            parm.parm.capture.timeperframe.denominator = 10000000;
            Ioctl(m_Fd, VIDIOC_S_PARM, &parm);  // a driver may keep its own rate
        }
        return S_OK;
    }
    HRESULT Run(VideoSampleCallback* callback) override
    {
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
        if (Ioctl(m_Fd, VIDIOC_REQBUFS, &request) < 0 || request.count == 0)
            return E_FAIL_VIDEO;
        for (uint32_t i = 0; i < request.count; ++i)
        {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (Ioctl(m_Fd, VIDIOC_QUERYBUF, &buffer) < 0)
                return E_FAIL_VIDEO;
            void* memory = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_Fd, buffer.m.offset);
            if (memory == MAP_FAILED)
                return E_FAIL_VIDEO;
            m_Buffers.push_back(Mapped{memory, buffer.length});
            if (Ioctl(m_Fd, VIDIOC_QBUF, &buffer) < 0)
                return E_FAIL_VIDEO;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(m_Fd, VIDIOC_STREAMON, &type) < 0)
            return E_FAIL_VIDEO;
        m_StopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_Frame.assign(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) * 4, 0);
        m_Callback = callback;
        m_Thread = std::thread([this] { Stream(); });
        return S_OK;
    }
    void Stop() override
    {
        if (m_Thread.joinable())
        {
            uint64_t one = 1;
            (void)!write(m_StopFd, &one, sizeof(one));
            m_Thread.join();
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Ioctl(m_Fd, VIDIOC_STREAMOFF, &type);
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

    void ListCaps()
    {
        for (uint32_t f = 0;; ++f)
        {
            v4l2_fmtdesc description{};
            description.index = f;
            description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (Ioctl(m_Fd, VIDIOC_ENUM_FMT, &description) < 0)
                break;
            uint32_t subtype = description.pixelformat == V4L2_PIX_FMT_YUYV    ? kVideoSubtypeYUYV
                               : description.pixelformat == V4L2_PIX_FMT_MJPEG ? kVideoSubtypeMJPG
                                                                               : 0;
            if (subtype == 0)
                continue;
            for (uint32_t s = 0;; ++s)
            {
                v4l2_frmsizeenum size{};
                size.index = s;
                size.pixel_format = description.pixelformat;
                if (Ioctl(m_Fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0)
                    break;
                VideoStreamCaps caps;
                caps.subtype = subtype;
                uint32_t probeWidth, probeHeight;
                if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                {
                    caps.minWidth = caps.maxWidth = static_cast<int>(size.discrete.width);
                    caps.minHeight = caps.maxHeight = static_cast<int>(size.discrete.height);
                    probeWidth = size.discrete.width;
                    probeHeight = size.discrete.height;
                }
                else
                {
                    caps.minWidth = static_cast<int>(size.stepwise.min_width);
                    caps.maxWidth = static_cast<int>(size.stepwise.max_width);
                    caps.minHeight = static_cast<int>(size.stepwise.min_height);
                    caps.maxHeight = static_cast<int>(size.stepwise.max_height);
                    caps.granularityX = static_cast<int>(size.stepwise.step_width);
                    caps.granularityY = static_cast<int>(size.stepwise.step_height);
                    probeWidth = size.stepwise.max_width;
                    probeHeight = size.stepwise.max_height;
                }
                for (uint32_t i = 0;; ++i)
                {
                    v4l2_frmivalenum interval{};
                    interval.index = i;
                    interval.pixel_format = description.pixelformat;
                    interval.width = probeWidth;
                    interval.height = probeHeight;
                    if (Ioctl(m_Fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) < 0)
                        break;
                    int64_t low, high;
                    if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE)
                        low = high = IntervalTo100ns(interval.discrete);
                    else
                    {
                        low = IntervalTo100ns(interval.stepwise.min);
                        high = IntervalTo100ns(interval.stepwise.max);
                    }
                    caps.minFrameInterval = i == 0 ? low : std::min(caps.minFrameInterval, low);
                    caps.maxFrameInterval = i == 0 ? high : std::max(caps.maxFrameInterval, high);
                    if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE)
                        break;
                }
                m_Caps.push_back(caps);
                if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                    break;
            }
        }
    }

    void Stream()
    {
        pollfd fds[2] = {{m_Fd, POLLIN, 0}, {m_StopFd, POLLIN, 0}};
        for (;;)
        {
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0)
                return;
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return;  // the device is gone: frames stop, the manager sees the stall
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (Ioctl(m_Fd, VIDIOC_DQBUF, &buffer) < 0)
            {
                if (errno == EAGAIN)
                    continue;
                return;
            }
            if (buffer.index < m_Buffers.size())
            {
                const uint8_t* data = static_cast<const uint8_t*>(m_Buffers[buffer.index].memory);
                bool converted = true;
                if (m_Subtype == kVideoSubtypeMJPG)
                    converted = DecodeMJPEGToBGRXBottomUp(data, buffer.bytesused, m_Width, m_Height, m_Frame.data());
                else if (buffer.bytesused >= static_cast<uint32_t>(m_Stride) * static_cast<uint32_t>(m_Height))
                    ConvertYUYVToBGRXBottomUp(data, m_Width, m_Height, m_Stride, m_Frame.data());
                else
                    converted = false;
                const double time = static_cast<double>(buffer.timestamp.tv_sec) + buffer.timestamp.tv_usec * 1e-6;
                // A frame that does not convert still reaches the callback, with its own length, so
                // that a wrong size is seen there.
                if (converted)
                    m_Callback->SampleCB(time, m_Frame.data(), static_cast<long>(m_Frame.size()));
                else
                    m_Callback->SampleCB(time, data, static_cast<long>(buffer.bytesused));
            }
            Ioctl(m_Fd, VIDIOC_QBUF, &buffer);
        }
    }

    int m_Fd;
    int m_StopFd = -1;
    std::vector<VideoStreamCaps> m_Caps;
    int m_Width = 0, m_Height = 0, m_Stride = 0;
    uint32_t m_Subtype = kVideoSubtypeYUYV;
    std::vector<Mapped> m_Buffers;
    std::vector<uint8_t> m_Frame;
    VideoSampleCallback* m_Callback = nullptr;
    std::thread m_Thread;
};

class V4L2Backend : public VideoCaptureBackend
{
public:
    void Enumerate(std::vector<VideoDeviceInfo>& devices) override
    {
        devices.clear();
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
            if (fd < 0)
                continue;
            v4l2_capability capability{};
            if (Ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0)
            {
                const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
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
        return new V4L2Device(fd);
    }
};

V4L2Backend gV4L2Backend;
std::atomic<VideoCaptureBackend*> gBackend{nullptr};

struct JpegError
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}
}  // namespace

VideoCaptureBackend& PlatformGetVideoCaptureBackend()
{
    VideoCaptureBackend* backend = gBackend.load();
    return backend != nullptr ? *backend : gV4L2Backend;
}

void PlatformSetVideoCaptureBackend(VideoCaptureBackend* backend) { gBackend.store(backend); }

void ConvertYUYVToBGRXBottomUp(const uint8_t* yuyv, int width, int height, int srcStride, uint8_t* bgrx)
{
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* in = yuyv + static_cast<size_t>(row) * static_cast<size_t>(srcStride);
        uint8_t* out = bgrx + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width) * 4;
        for (int x = 0; x + 1 < width + 1; x += 2)
        {
            const int u = in[1] - 128, v = in[3] - 128;
            const int ys[2] = {in[0], in[2]};
            for (int k = 0; k < 2 && x + k < width; ++k)
            {
                const int c = 298 * (ys[k] - 16);
                out[0] = ClampByte((c + 516 * u + 128) >> 8);
                out[1] = ClampByte((c - 100 * u - 208 * v + 128) >> 8);
                out[2] = ClampByte((c + 409 * v + 128) >> 8);
                out[3] = 0xFF;
                out += 4;
            }
            in += 4;
        }
    }
}

bool DecodeMJPEGToBGRXBottomUp(const uint8_t* jpeg, size_t size, int width, int height, uint8_t* bgrx)
{
    if (jpeg == nullptr || size == 0 || width <= 0 || height <= 0)
        return false;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegSilence;
    if (setjmp(error.jump) != 0)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || static_cast<int>(info.image_width) != width ||
        static_cast<int>(info.image_height) != height)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = bgrx + static_cast<size_t>(height - 1 - static_cast<int>(info.output_scanline)) * static_cast<size_t>(width) * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
