#pragma once
// A capture back end of scripted cameras for the tests: each camera lists its capabilities, keeps
// the format it was given and delivers the frames a test hands it from a thread of its own, as a
// streaming thread does.

#include "Platform/Windows/VideoCapture.h"

#include <string>
#include <thread>
#include <vector>

struct FakeCamera
{
    std::string name;
    std::vector<VideoStreamCaps> caps;
    VideoFormat current{640, 480, kVideoSubtypeYUYV, 333333};
    bool runFails = false;
};

class FakeCameraDevice : public VideoCaptureDevice
{
public:
    explicit FakeCameraDevice(FakeCamera& camera) : format(camera.current), m_Camera(camera) {}
    int GetNumberOfCapabilities() override { return static_cast<int>(m_Camera.caps.size()); }
    bool GetStreamCaps(int index, VideoStreamCaps& caps) override
    {
        if (index < 0 || index >= static_cast<int>(m_Camera.caps.size()))
            return false;
        caps = m_Camera.caps[static_cast<size_t>(index)];
        return true;
    }
    bool GetFormat(VideoFormat& out) override
    {
        out = format;
        return true;
    }
    HRESULT SetFormat(const VideoFormat& wanted) override
    {
        formatsSet.push_back(wanted);
        format = wanted;
        return S_OK;
    }
    HRESULT Run(VideoSampleCallback* sink) override
    {
        if (m_Camera.runFails)
            return E_FAIL_VIDEO;
        callback = sink;
        running = true;
        return S_OK;
    }
    void Stop() override
    {
        running = false;
        callback = nullptr;
    }
    // One frame from another thread, as the streaming thread delivers it.
    void Deliver(const std::vector<uint8_t>& frame)
    {
        VideoSampleCallback* sink = callback;
        std::thread streaming([&] {
            if (sink != nullptr)
                sink->SampleCB(0.0, frame.data(), static_cast<long>(frame.size()));
        });
        streaming.join();
    }

    VideoFormat format;
    std::vector<VideoFormat> formatsSet;
    VideoSampleCallback* callback = nullptr;
    bool running = false;

private:
    FakeCamera& m_Camera;
};

class FakeCameraBackend : public VideoCaptureBackend
{
public:
    void Enumerate(std::vector<VideoDeviceInfo>& devices) override
    {
        devices.clear();
        for (size_t i = 0; i < cameras.size(); ++i)
            devices.push_back(VideoDeviceInfo{cameras[i].name, "fake" + std::to_string(i)});
    }
    VideoCaptureDevice* Open(const VideoDeviceInfo& device, HRESULT& status) override
    {
        const size_t index = static_cast<size_t>(std::stoul(device.path.substr(4)));
        if (index >= cameras.size())
        {
            status = VFW_E_NOT_FOUND;
            return nullptr;
        }
        ++opens;
        status = S_OK;
        lastOpened = new FakeCameraDevice(cameras[index]);
        return lastOpened;
    }

    std::vector<FakeCamera> cameras;
    FakeCameraDevice* lastOpened = nullptr;
    int opens = 0;
};

// One capability of a single size and a frame-interval range.
inline VideoStreamCaps FakeCaps(int width, int height, int64_t minInterval = 333333, int64_t maxInterval = 333333,
                                uint32_t subtype = kVideoSubtypeYUYV)
{
    VideoStreamCaps caps;
    caps.subtype = subtype;
    caps.minWidth = caps.maxWidth = width;
    caps.minHeight = caps.maxHeight = height;
    caps.minFrameInterval = minInterval;
    caps.maxFrameInterval = maxInterval;
    return caps;
}
