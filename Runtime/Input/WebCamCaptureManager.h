#pragma once
// The camera capture manager under WebCamTexture: lists the video input devices, sets a device up
// at a requested size and frame rate, receives its frames on the capture layer's streaming thread
// and hands the latest one to the main thread in the texture's pixel layout, and restarts a device
// that stops delivering. Up to 20 devices at once. Everything but the frame callback runs on the
// main thread.

#include "Platform/Windows/VideoCapture.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class WebCamCaptureManager
{
public:
    enum
    {
        kMaxDevices = 20,
        kMaxNameLength = 253,
    };

    WebCamCaptureManager();
    ~WebCamCaptureManager();

    // Lists the devices (at most 20) and fills the name table; returns the count.
    int ListDevices();
    // The name-table entry of an index below 20, else null.
    const char* GetDeviceName(int index) const;
    void SetIdealFrameRate(int index, int framesPerSecond);
    bool SetupDevice(int index, int width, int height);
    unsigned GetWidth(int index) const;
    unsigned GetHeight(int index) const;
    // 1 a new frame waits, 0 none, -1 the device stalled and could not be restarted.
    int IsFrameNew(int index);
    // Copies the waiting frame (red, green, blue into bytes 1..3 of each 4-byte pixel, byte 0 left
    // alone; bottom row first) rows of `stride` bytes apart; false when no frame came within a second.
    bool GetPixels(int index, uint8_t* destination, int stride);
    void StopDevice(int index);

    // Frames without a sample (after 400 queries) that count as a stall.
    static const int kStallTimeout = 60;

private:
    struct Callback : public VideoSampleCallback
    {
        HRESULT SampleCB(double sampleTime, const uint8_t* data, long length) override;

        std::mutex lock;
        std::condition_variable frameTaken;  // the frame event's waiters
        bool frameEvent = false;             // a frame waits to be taken
        int framesSinceSample = 0;
        long latestSampleSize = 0;
        long bufferSize = 0;
        bool newFrame = false;
        bool bufferAllocated = false;
        std::vector<uint8_t> frame;
    };

    struct Device
    {
        Device();
        ~Device();
        int bufferSize = 0;
        int width = 0, height = 0;
        int requestedWidth = 0, requestedHeight = 0;
        VideoCaptureDevice* graph = nullptr;
        Callback* callback;
        bool sizeRequested = false;
        bool useCrossbar = false;
        bool running = false;
        bool frameBuffersAllocated = false;
        bool setupStarted = false;
        bool autoRestart = true;
        int stallTimeout = kStallTimeout;
        int framesAsked = 0;
        int physicalConnection = 2;
        int connectionCode = 0;
        int deviceIndex = -1;
        int64_t timePerFrame = -1;
    };

    bool GuardedSetup(int index);
    HRESULT BuildGraph(int index, Device& device);
    bool ChooseClosestFormat(Device& device, int width, int height, int64_t& timePerFrame, VideoFormat& chosen);
    void FixFrameBufferSize(Device& device, int width, int height);
    void ResetDevice(int index);
    bool RestartDevice(int index);
    void SetPhysicalConnection(Device& device, int code);

    int m_DeviceCount = 0;
    Device* m_Devices[kMaxDevices];
    std::vector<VideoDeviceInfo> m_Listed;
    char m_Names[kMaxDevices][kMaxNameLength + 1];
};

// Created by WebCamTexture's class initialisation, null before and after.
WebCamCaptureManager* GetWebCamCaptureManager();
void CreateWebCamCaptureManager();
void DestroyWebCamCaptureManager();
