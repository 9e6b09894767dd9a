// libFuzzer target over what a camera driver hands the capture layer: the formats, sizes and frame
// intervals a V4L2 node lists, the formats it answers, and the frames it fills (YUYV with any line
// length and byte count, or a JPEG). The input scripts the driver's answers; the capture manager
// then sets the device up at a size and rate also taken from the input and takes one frame.
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Input/WebCamCaptureManager.h"
#include "Platform/Windows/VideoCapture.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <linux/videodev2.h>
#include <vector>

namespace
{
struct FuzzInput
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool Empty() const { return at >= size; }
    uint32_t Take(int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(at < size ? data[at++] : 0) << (8 * i);
        return value;
    }
};

const uint32_t kFormats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_RGB24};

// A driver answering from the input: a first byte of 0 (or no input left) fails the call.
int FuzzedDriver(FuzzInput& in, unsigned long request, void* argument)
{
    if (in.Empty() || in.Take(1) == 0)
    {
        errno = EINVAL;
        return -1;
    }
    switch (request)
    {
    case VIDIOC_ENUM_FMT:
        static_cast<v4l2_fmtdesc*>(argument)->pixelformat = kFormats[in.Take(1) % 3];
        return 0;
    case VIDIOC_ENUM_FRAMESIZES:
    {
        v4l2_frmsizeenum* size = static_cast<v4l2_frmsizeenum*>(argument);
        size->type = 1 + in.Take(1) % 3;
        if (size->type == V4L2_FRMSIZE_TYPE_DISCRETE)
        {
            size->discrete.width = in.Take(4);
            size->discrete.height = in.Take(4);
        }
        else
        {
            size->stepwise.min_width = in.Take(4);
            size->stepwise.max_width = in.Take(4);
            size->stepwise.step_width = in.Take(4);
            size->stepwise.min_height = in.Take(4);
            size->stepwise.max_height = in.Take(4);
            size->stepwise.step_height = in.Take(4);
        }
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS:
    {
        v4l2_frmivalenum* interval = static_cast<v4l2_frmivalenum*>(argument);
        interval->type = 1 + in.Take(1) % 3;
        if (interval->type == V4L2_FRMIVAL_TYPE_DISCRETE)
            interval->discrete = v4l2_fract{in.Take(4), in.Take(4)};
        else
        {
            interval->stepwise.min = v4l2_fract{in.Take(4), in.Take(4)};
            interval->stepwise.max = v4l2_fract{in.Take(4), in.Take(4)};
            interval->stepwise.step = v4l2_fract{in.Take(4), in.Take(4)};
        }
        return 0;
    }
    case VIDIOC_G_FMT:
    {
        // The current format stays small, so that each run allocates little.
        v4l2_pix_format& pix = static_cast<v4l2_format*>(argument)->fmt.pix;
        pix.width = in.Take(2) % 1100;
        pix.height = in.Take(2) % 1100;
        pix.pixelformat = kFormats[in.Take(1) % 3];
        pix.bytesperline = in.Take(4);
        return 0;
    }
    case VIDIOC_S_FMT:
    {
        // The driver takes the size asked when it is small, else answers a size of its own.
        v4l2_pix_format& pix = static_cast<v4l2_format*>(argument)->fmt.pix;
        if (static_cast<uint64_t>(pix.width) * pix.height > 1024u * 1024u || in.Take(1) == 0)
        {
            pix.width = in.Take(2);
            pix.height = in.Take(2);
        }
        pix.bytesperline = in.Take(4);
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM:
        static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe = v4l2_fract{in.Take(4), in.Take(4)};
        return 0;
    default:
        errno = EINVAL;
        return -1;
    }
}

// The V4L2 device over the scripted driver, except that running delivers one frame at once, of the
// format set last, from the rest of the input.
class FuzzedCamera : public VideoCaptureDevice
{
public:
    explicit FuzzedCamera(FuzzInput& in) : m_In(in), m_Device(CreateV4L2CaptureDevice(-1, [&in](unsigned long request, void* argument) {
                                                     return FuzzedDriver(in, request, argument);
                                                 }))
    {
    }
    ~FuzzedCamera() override { delete m_Device; }
    int GetNumberOfCapabilities() override { return m_Device->GetNumberOfCapabilities(); }
    bool GetStreamCaps(int index, VideoStreamCaps& caps) override { return m_Device->GetStreamCaps(index, caps); }
    bool GetFormat(VideoFormat& format) override
    {
        if (!m_Device->GetFormat(format))
            return false;
        m_Format = format;
        return true;
    }
    HRESULT SetFormat(const VideoFormat& format) override
    {
        const HRESULT status = m_Device->SetFormat(format);
        if (status == S_OK)
            m_Format = format;
        return status;
    }
    HRESULT Run(VideoSampleCallback* callback) override
    {
        const int stride = static_cast<int>(m_In.Take(2));
        std::vector<uint8_t> frame(m_In.data + std::min(m_In.at, m_In.size), m_In.data + m_In.size);
        std::vector<uint8_t> bgrx(static_cast<size_t>(m_Format.width) * static_cast<size_t>(m_Format.height) * 4);
        if (ConvertV4L2Frame(m_Format.subtype, frame.data(), frame.size(), m_Format.width, m_Format.height, stride, bgrx.data()))
            callback->SampleCB(0.0, bgrx.data(), static_cast<long>(bgrx.size()));
        else
            callback->SampleCB(0.0, frame.data(), static_cast<long>(frame.size()));
        return S_OK;
    }
    void Stop() override {}

private:
    FuzzInput& m_In;
    VideoCaptureDevice* m_Device;
    VideoFormat m_Format;
};

class FuzzedBackend : public VideoCaptureBackend
{
public:
    FuzzInput* in = nullptr;
    void Enumerate(std::vector<VideoDeviceInfo>& devices) override { devices.assign(1, VideoDeviceInfo{"Fuzzed camera", "/dev/video0"}); }
    VideoCaptureDevice* Open(const VideoDeviceInfo&, HRESULT& status) override
    {
        status = S_OK;
        return new FuzzedCamera(*in);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzing({.mainThread = false});
    FuzzInput in{data, size};
    // The capability list on its own: every size it keeps is usable and every range steps forward.
    {
        std::vector<VideoStreamCaps> caps;
        FuzzInput& listing = in;
        ListV4L2Capabilities([&listing](unsigned long request, void* argument) { return FuzzedDriver(listing, request, argument); }, caps);
        for (const VideoStreamCaps& c : caps)
            if (c.minWidth < 1 || c.minHeight < 1 || c.maxWidth > 16384 || c.maxHeight > 16384 || c.minWidth > c.maxWidth ||
                c.minHeight > c.maxHeight || c.granularityX < 1 || c.granularityY < 1)
                abort();
    }
    // Then the manager over a device scripted by the rest of the input.
    FuzzedBackend backend;
    backend.in = &in;
    PlatformSetVideoCaptureBackend(&backend);
    {
        const int width = static_cast<int>(in.Take(4));
        const int height = static_cast<int>(in.Take(4));
        const int rate = static_cast<int>(in.Take(2));
        WebCamCaptureManager manager;
        manager.ListDevices();
        manager.SetIdealFrameRate(0, rate);
        if (manager.SetupDevice(0, width, height) && manager.IsFrameNew(0) == 1)
        {
            const unsigned w = manager.GetWidth(0), h = manager.GetHeight(0);
            std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 4);
            if (!manager.GetPixels(0, picture.data(), static_cast<int>(w * 4)))
                abort();
        }
        manager.StopDevice(0);
    }
    PlatformSetVideoCaptureBackend(nullptr);
    return 0;
}
