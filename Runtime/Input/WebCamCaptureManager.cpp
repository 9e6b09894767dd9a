/*
 * Captures webcam frames through the platform's video backend and hands them to the caller as
 * pixels. SetupDevice lists the devices, opens a graph, picks the closest format, sizes the frame
 * buffer and starts the graph, which is given the device's Callback. SampleCB stores one frame at
 * a time, and IsFrameNew and GetPixels poll and take it; the callback's lock and its frameEvent
 * flag coordinate the two sides. Stopping, a failed build and a restart all replace the Device
 * object with a fresh one, so references to the old one must not be used afterwards.
 */
#include "Input/WebCamCaptureManager.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace
{
// Null until CreateWebCamCaptureManager runs and again after DestroyWebCamCaptureManager, so
// GetWebCamCaptureManager can return null.
WebCamCaptureManager* gWebCamCaptureManager = nullptr;

void WebCamError(const char* text) { DebugStringToFile(text, 0, "", __LINE__, kLogModeError); }

// Copies a UTF-8 name of at most `capacity` bytes, never cutting a character in two.
void CopyName(char* out, const std::string& name, size_t capacity)
{
    // The buffer needs capacity + 1 bytes for the terminator. Bytes of the form 10xxxxxx continue
    // a character: with capacity 4, "abcé" takes 5 bytes, the cut would fall inside the é, and
    // "abc" is copied.
    size_t length = std::min(name.size(), capacity);
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(out, name.data(), length);
    out[length] = 0;
}
// The size of min, min + step, ... up to max that is closest to `wanted` (the smaller of two equally
// close), as a walk over the sizes in increasing order keeps it; 999999 when none is closer than
// that. Computed, not walked: a driver may describe a range of millions of sizes.
int ClosestOnGrid(int wanted, int low, int high, int step, bool& exact)
{
    const int64_t kNone = 999999;
    exact = false;
    if (low > high || step < 1)
        return static_cast<int>(kNone);
    // The last reachable size can lie below high: 160 to 645 in steps of 16 ends at 640. The
    // 64-bit arithmetic keeps high - low from overflowing.
    const int64_t last = low + (int64_t(high) - low) / step * step;
    int64_t best;
    if (wanted <= low)
        best = low;
    else if (wanted >= last)
        best = last;
    else
    {
        // On that same grid, 327 lies between 320 and 336 and gives 320, and 328, equally far from
        // both, also gives 320.
        const int64_t below = low + (int64_t(wanted) - low) / step * step;
        const int64_t above = below + step;
        best = wanted - below <= above - wanted ? below : above;
    }
    if (best == wanted)
    {
        exact = true;
        return static_cast<int>(best);
    }
    return std::llabs(wanted - best) < std::llabs(wanted - kNone) ? static_cast<int>(best) : static_cast<int>(kNone);
}
}  // namespace

HRESULT WebCamCaptureManager::Callback::SampleCB(double, const uint8_t* data, long length)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // While a stored frame waits for GetPixels, new ones are dropped, so the buffer holds the
        // oldest untaken frame and not the latest.
        if (frameEvent)
            return S_OK;  // the previous frame was not taken yet
        latestSampleSize = length;
        // A sample of the wrong size is logged and skipped without raising frameEvent, so a
        // waiting GetPixels goes on waiting.
        if (data == nullptr || length != bufferSize || !bufferAllocated)
        {
            WebCamError("SampleCB() - buffer sizes do not match");
            return S_OK;
        }
        std::memcpy(frame.data(), data, static_cast<size_t>(length));
        newFrame = true;
        framesSinceSample = 1;
        frameEvent = true;
    }
    // Notifying after the lock is released lets the woken reader take it without blocking on this
    // call.
    frameTaken.notify_all();
    return S_OK;
}

WebCamCaptureManager::Device::Device() : callback(new Callback()) {}

WebCamCaptureManager::Device::~Device()
{
    // The graph was started with a pointer to the callback, so it is stopped and deleted before
    // the callback goes.
    if (graph != nullptr)
    {
        graph->Stop();
        delete graph;
    }
    delete callback;
}

WebCamCaptureManager::WebCamCaptureManager()
{
    // Each entry gets a Device at once, and ResetDevice keeps it that way, so the other methods
    // use m_Devices[index] without a null check.
    for (Device*& device : m_Devices)
        device = new Device();
    std::memset(m_Names, 0, sizeof(m_Names));
}

WebCamCaptureManager::~WebCamCaptureManager()
{
    for (Device*& device : m_Devices)
    {
        delete device;
        device = nullptr;
    }
}

int WebCamCaptureManager::ListDevices()
{
    std::vector<VideoDeviceInfo> devices;
    PlatformGetVideoCaptureBackend().Enumerate(devices);
    int count = 0;
    for (const VideoDeviceInfo& device : devices)
    {
        if (count >= kMaxDevices)
            break;
        // Entries past the returned count keep the names of an earlier listing. Pointers from
        // GetDeviceName point into this array and see the new text after the next listing.
        CopyName(m_Names[count], device.name, kMaxNameLength);
        ++count;
    }
    return count;
}

const char* WebCamCaptureManager::GetDeviceName(int index) const
{
    return index >= 0 && index < kMaxDevices ? m_Names[index] : nullptr;
}

void WebCamCaptureManager::SetIdealFrameRate(int index, int framesPerSecond)
{
    // The rate can change just while the device is stopped. It has to be set again after
    // StopDevice or a failed build, since both discard the Device that holds it.
    if (index < 0 || index >= kMaxDevices || m_Devices[index]->running || framesPerSecond <= 0)
        return;
    // The interval is in units of 100 nanoseconds: 30 frames per second gives 333333.
    m_Devices[index]->timePerFrame = 10000000 / framesPerSecond;
}

bool WebCamCaptureManager::SetupDevice(int index, int width, int height)
{
    if (index < 0 || index >= kMaxDevices || m_Devices[index]->running)
        return false;
    Device& device = *m_Devices[index];
    device.requestedWidth = width;
    device.requestedHeight = height;
    device.sizeRequested = true;
    return GuardedSetup(index);
}

bool WebCamCaptureManager::GuardedSetup(int index)
{
    m_Listed.clear();
    // Indexes refer to this fresh listing. GetWidth, GetHeight, IsFrameNew and GetPixels check
    // against m_DeviceCount, which is set here and not by ListDevices.
    PlatformGetVideoCaptureBackend().Enumerate(m_Listed);
    m_DeviceCount = static_cast<int>(std::min<size_t>(m_Listed.size(), kMaxDevices));
    if (index > m_DeviceCount - 1)
    {
        WebCamError(Format("Device %d not found - you have %d devices available", index, m_DeviceCount).c_str());
        return false;
    }
    return BuildGraph(index, *m_Devices[index]) == S_OK;
}

HRESULT WebCamCaptureManager::BuildGraph(int index, Device& device)
{
    device.deviceIndex = index;
    device.setupStarted = true;
    // ResetDevice deletes the object that the device parameter refers to, so after calling fail
    // the function must return without touching device again.
    auto fail = [&](const char* text, HRESULT status) {
        WebCamError(text);
        ResetDevice(index);
        return status;
    };
    HRESULT status = S_OK;
    device.graph = PlatformGetVideoCaptureBackend().Open(m_Listed[static_cast<size_t>(index)], status);
    if (device.graph == nullptr)
        return fail("ERROR - Could not find specified video device", status != S_OK ? status : VFW_E_NOT_FOUND);
    // Capture devices of this platform have no crossbar to route: the routing finds none and stops.
    VideoFormat current;
    if (!device.graph->GetFormat(current))
        return fail("Couldn't getFormat for pAmMediaType!", E_FAIL_VIDEO);
    bool sized = false;
    if (device.sizeRequested)
    {
        // A local copy, because ChooseClosestFormat clamps it to what the format supports. It goes
        // back into the device once the format has been accepted, and just if a rate was
        // requested.
        int64_t timePerFrame = device.timePerFrame;
        VideoFormat chosen;
        if (ChooseClosestFormat(device, device.requestedWidth, device.requestedHeight, timePerFrame, chosen))
        {
            chosen.avgTimePerFrame = device.timePerFrame > 0 ? timePerFrame : 0;
            // The current format is kept as the fallback: a refused format leaves it in place.
            if (device.graph->SetFormat(chosen) == S_OK)
            {
                if (device.timePerFrame > 0)
                    device.timePerFrame = timePerFrame;
                FixFrameBufferSize(device, chosen.width, chosen.height);
                sized = true;
            }
            else
                device.graph->SetFormat(current);
        }
    }
    if (!sized)
    {
        // Without a usable chosen size, the device's current size is kept and just the requested
        // frame interval is tried on it.
        if (device.timePerFrame > 0)
        {
            current.avgTimePerFrame = device.timePerFrame;
            device.graph->SetFormat(current);
        }
        FixFrameBufferSize(device, current.width, current.height);
    }
    // The buffer must have its size before the graph runs, or SampleCB would reject the first
    // samples as mismatched.
    if (device.graph->Run(device.callback) != S_OK)
        return fail("Could not start graph", E_FAIL_VIDEO);
    device.running = true;
    return S_OK;
}

bool WebCamCaptureManager::ChooseClosestFormat(Device& device, int w, int h, int64_t& timePerFrame, VideoFormat& chosen)
{
    const int count = device.graph->GetNumberOfCapabilities();
    int bestWidth = 9999999, bestHeight = 9999999;
    bool found = false;
    // A request of 333333 against a minimum interval of 666666 becomes 666666, so 30 frames per
    // second drops to 15.
    auto clamp = [&](const VideoStreamCaps& caps) {
        if (timePerFrame < caps.minFrameInterval)
            timePerFrame = caps.minFrameInterval;
        if (timePerFrame > caps.maxFrameInterval)
            timePerFrame = caps.maxFrameInterval;
    };
    for (int i = 0; i < count; ++i)
    {
        VideoStreamCaps caps;
        if (!device.graph->GetStreamCaps(i, caps))
            continue;
        // A request of 0 by 0 takes the largest size of the first readable capability.
        if (w == 0 && h == 0)
        {
            chosen.width = caps.maxWidth;
            chosen.height = caps.maxHeight;
            chosen.subtype = caps.subtype;
            clamp(caps);
            return true;
        }
        // ClosestOnGrid answers 999999 for such a step, which could still beat the starting best
        // of 9999999, so the entry is skipped.
        if (caps.granularityX < 1 || caps.granularityY < 1)
            continue;
        bool exactWidth = false, exactHeight = false;
        const int candidateWidth = ClosestOnGrid(w, caps.minWidth, caps.maxWidth, caps.granularityX, exactWidth);
        const int candidateHeight = ClosestOnGrid(h, caps.minHeight, caps.maxHeight, caps.granularityY, exactHeight);
        if (exactWidth && exactHeight)
        {
            chosen.width = w;
            chosen.height = h;
            chosen.subtype = caps.subtype;
            clamp(caps);
            return true;
        }
        // The distance is the sum of both differences. For 1280x720, 640x480 scores 880 and
        // 1920x1080 scores 1000, so the smaller size wins. On a tie the earlier capability stays.
        if (std::llabs(int64_t(h) - candidateHeight) + std::llabs(int64_t(w) - candidateWidth) <
            std::llabs(int64_t(h) - bestHeight) + std::llabs(int64_t(w) - bestWidth))
        {
            chosen.width = candidateWidth;
            chosen.height = candidateHeight;
            chosen.subtype = caps.subtype;
            clamp(caps);
            bestWidth = candidateWidth;
            bestHeight = candidateHeight;
            found = true;
        }
    }
    return found;
}

void WebCamCaptureManager::FixFrameBufferSize(Device& device, int width, int height)
{
    // The size is fixed for the life of a Device; changing it means replacing the Device through
    // ResetDevice.
    if (device.frameBuffersAllocated)
    {
        WebCamError("Error camera size should not be set more than once");
        return;
    }
    device.frameBuffersAllocated = true;
    device.width = width;
    device.height = height;
    // Four bytes per pixel, so 640x480 needs 1228800 bytes. SampleCB accepts samples of exactly
    // this length.
    device.bufferSize = width * height * 4;
    std::lock_guard<std::mutex> guard(device.callback->lock);
    if (!device.callback->bufferAllocated)
    {
        device.callback->frame.assign(static_cast<size_t>(device.bufferSize), 0);
        device.callback->bufferSize = device.bufferSize;
        device.callback->bufferAllocated = true;
        device.callback->newFrame = false;
        device.callback->latestSampleSize = 0;
    }
}

void WebCamCaptureManager::ResetDevice(int index)
{
    // Deleting first stops and releases the old graph before a new one can be opened for this
    // index.
    delete m_Devices[index];
    m_Devices[index] = new Device();
}

unsigned WebCamCaptureManager::GetWidth(int index) const
{
    return index >= 0 && index < m_DeviceCount && m_Devices[index]->running ? static_cast<unsigned>(m_Devices[index]->width) : 0;
}

unsigned WebCamCaptureManager::GetHeight(int index) const
{
    return index >= 0 && index < m_DeviceCount && m_Devices[index]->running ? static_cast<unsigned>(m_Devices[index]->height) : 0;
}

int WebCamCaptureManager::IsFrameNew(int index)
{
    if (index < 0 || index >= m_DeviceCount || !m_Devices[index]->running)
        return 0;
    Device& device = *m_Devices[index];
    bool isNew, stalled;
    {
        std::lock_guard<std::mutex> guard(device.callback->lock);
        // The flag stays set until GetPixels takes the frame, so repeated polls keep answering 1.
        isNew = device.callback->newFrame;
        // A stall is counted in calls of this method, not in time: framesSinceSample grows with
        // each poll and returns to 1 when SampleCB stores a frame. No restart happens until
        // framesAsked exceeds 400.
        stalled = device.framesAsked > 400 && device.callback->framesSinceSample > device.stallTimeout;
        ++device.callback->framesSinceSample;
    }
    ++device.framesAsked;
    // The lock is released by now, as it must be: RestartDevice deletes the callback that owns the
    // mutex. A return of -1 means the restart failed.
    if (stalled && device.autoRestart)
        return RestartDevice(index) ? (isNew ? 1 : 0) : -1;
    return isNew ? 1 : 0;
}

bool WebCamCaptureManager::GetPixels(int index, uint8_t* destination, int stride)
{
    if (index < 0 || index >= m_DeviceCount || !m_Devices[index]->running || destination == nullptr)
        return false;
    Device& device = *m_Devices[index];
    Callback& callback = *device.callback;
    std::unique_lock<std::mutex> guard(callback.lock);
    // Blocks for up to one second, or not at all if a frame is already waiting. On a timeout the
    // destination is left unchanged.
    if (!callback.frameTaken.wait_for(guard, std::chrono::milliseconds(1000), [&] { return callback.frameEvent; }))
        return false;
    const uint8_t* source = callback.frame.data();
    for (int row = 0; row < device.height; ++row)
    {
        // Source rows are packed while destination rows start stride bytes apart, so stride must
        // be at least width * 4.
        uint8_t* out = destination + static_cast<size_t>(row) * static_cast<size_t>(stride);
        for (int x = 0; x < device.width; ++x, source += 4, out += 4)
        {
            // Source bytes 2, 1, 0 go to destination bytes 1, 2, 3. Destination byte 0 is not
            // written and keeps the caller's value.
            out[1] = source[2];
            out[2] = source[1];
            out[3] = source[0];
        }
    }
    callback.newFrame = false;
    // Clearing frameEvent lets SampleCB store the next frame. The lock is held throughout the
    // copy, so the buffer cannot change midway.
    callback.frameEvent = false;
    return true;
}

void WebCamCaptureManager::SetPhysicalConnection(Device& device, int code)
{
    static const int kConnections[] = {2, 3, 1, 11, 10};
    // A code outside 0 to 4 leaves the device as it is; code 3, for example, stores 11.
    if (code < 0 || code > 4)
        return;
    device.connectionCode = code;
    device.physicalConnection = kConnections[code];
    device.useCrossbar = true;
}

bool WebCamCaptureManager::RestartDevice(int index)
{
    if (index < 0 || index >= m_DeviceCount || !m_Devices[index]->running)
        return false;
    const Device& old = *m_Devices[index];
    // The settings are copied out first because ResetDevice destroys the object behind old. Width
    // and height are the sizes actually in use, which may differ from those first requested.
    const int code = old.connectionCode;
    const bool autoRestart = old.autoRestart;
    const int stallTimeout = old.stallTimeout;
    const int width = old.width, height = old.height;
    const int64_t timePerFrame = old.timePerFrame;
    ResetDevice(index);
    Device& device = *m_Devices[index];
    if (timePerFrame > 0)
        device.timePerFrame = timePerFrame;
    device.requestedWidth = width;
    device.requestedHeight = height;
    device.sizeRequested = true;
    SetPhysicalConnection(device, code);
    if (!GuardedSetup(index))
        return false;
    // Restored after a successful setup; a failed one leaves a fresh, stopped Device without these
    // settings.
    if (autoRestart)
    {
        m_Devices[index]->autoRestart = true;
        m_Devices[index]->stallTimeout = stallTimeout;
    }
    return true;
}

void WebCamCaptureManager::StopDevice(int index)
{
    if (index < 0 || index >= kMaxDevices)
        return;
    ResetDevice(index);
}

WebCamCaptureManager* GetWebCamCaptureManager() { return gWebCamCaptureManager; }

void CreateWebCamCaptureManager()
{
    if (gWebCamCaptureManager == nullptr)
        gWebCamCaptureManager = new WebCamCaptureManager();
}

void DestroyWebCamCaptureManager()
{
    // Deleting the manager stops each open graph through the Device destructors. Clearing the
    // pointer allows a later create to build a new manager.
    delete gWebCamCaptureManager;
    gWebCamCaptureManager = nullptr;
}
