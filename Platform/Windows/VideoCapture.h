#pragma once
// Video capture devices in the roles a DirectShow capture graph gives them: a device enumerator
// (names, device paths), a source whose stream configuration lists capabilities and takes a format,
// and a running graph that hands every frame to a sample callback on a streaming thread of its own
// as 32-bit BGRX pixels, bottom row first (the sample grabber's RGB32).
//
// On Linux the devices are the V4L2 capture nodes /dev/video* (names from the driver's card
// name; capabilities from the frame formats, sizes and intervals the driver lists; YUYV converted
// here, MJPEG decoded by libjpeg-turbo). Tests put a back end of their own in its place.

#include "Platform/Windows/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum : uint32_t
{
    kVideoSubtypeYUYV = 0x56595559,   // 'YUYV'
    kVideoSubtypeMJPG = 0x47504A4D,   // 'MJPG'
    kVideoSubtypeRGB32 = 0x34324742,  // 'BGR4': 32-bit BGRX
};

enum : HRESULT
{
    S_OK = 0,
    VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216),
    E_FAIL_VIDEO = static_cast<HRESULT>(0x80004005),
};

// One entry of the stream configuration (VIDEO_STREAM_CONFIG_CAPS): a range of sizes in steps and
// a range of frame intervals (100-ns units) of one subtype.
struct VideoStreamCaps
{
    uint32_t subtype = 0;
    int minWidth = 0, minHeight = 0;
    int maxWidth = 0, maxHeight = 0;
    int granularityX = 1, granularityY = 1;
    int64_t minFrameInterval = 0, maxFrameInterval = 0;
};

struct VideoFormat
{
    int width = 0;
    int height = 0;
    uint32_t subtype = 0;
    int64_t avgTimePerFrame = 0;  // 100-ns units; 0 for the device's own
};

struct VideoDeviceInfo
{
    std::string name;  // UTF-8
    std::string path;
};

class VideoSampleCallback
{
public:
    virtual ~VideoSampleCallback() {}
    // A frame of width x height BGRX pixels, bottom row first; length in bytes.
    virtual HRESULT SampleCB(double sampleTime, const uint8_t* data, long length) = 0;
};

class VideoCaptureDevice
{
public:
    virtual ~VideoCaptureDevice() {}
    virtual int GetNumberOfCapabilities() = 0;
    virtual bool GetStreamCaps(int index, VideoStreamCaps& caps) = 0;
    virtual bool GetFormat(VideoFormat& format) = 0;
    virtual HRESULT SetFormat(const VideoFormat& format) = 0;
    // Starts the streaming thread; S_OK when frames are on their way.
    virtual HRESULT Run(VideoSampleCallback* callback) = 0;
    // Stops the streaming thread; no callback runs after it returns.
    virtual void Stop() = 0;
};

class VideoCaptureBackend
{
public:
    virtual ~VideoCaptureBackend() {}
    virtual void Enumerate(std::vector<VideoDeviceInfo>& devices) = 0;
    // Null with a failure status when the device cannot be opened.
    virtual VideoCaptureDevice* Open(const VideoDeviceInfo& device, HRESULT& status) = 0;
};

// The V4L2 back end unless another is set; setting null restores it.
VideoCaptureBackend& PlatformGetVideoCaptureBackend();
void PlatformSetVideoCaptureBackend(VideoCaptureBackend* backend);

// YUYV 4:2:2 (BT.601, studio range) to BGRX, bottom row first; srcStride in bytes.
void ConvertYUYVToBGRXBottomUp(const uint8_t* yuyv, int width, int height, int srcStride, uint8_t* bgrx);
// A JPEG frame of the given size to BGRX, bottom row first; false when it does not decode to that size.
bool DecodeMJPEGToBGRXBottomUp(const uint8_t* jpeg, size_t size, int width, int height, uint8_t* bgrx);

// The driver calls of one V4L2 node (ioctl's result: 0, or −1 with errno set). A device's formats,
// sizes and intervals come from these calls, so they are outside input: tests and fuzzing answer them.
typedef std::function<int(unsigned long request, void* argument)> V4L2Query;
// A capture device over a node's descriptor (closed with the device when >= 0), asking `query`
// instead of the node when it is set.
VideoCaptureDevice* CreateV4L2CaptureDevice(int fd, V4L2Query query);
// The capabilities a node lists (YUYV and MJPEG; sizes of 1 to 16384 pixels a side; at most 64
// formats, 256 sizes a format and 256 intervals a size are read).
void ListV4L2Capabilities(const V4L2Query& query, std::vector<VideoStreamCaps>& capabilities);
// One captured buffer of `bytesUsed` bytes into width x height bottom-up BGRX; false when the buffer
// cannot hold the frame (a YUYV line shorter than the width or fewer lines than the height, a JPEG
// that does not decode to the size) or the format is another.
bool ConvertV4L2Frame(uint32_t subtype, const uint8_t* data, size_t bytesUsed, int width, int height, int stride, uint8_t* bgrx);
