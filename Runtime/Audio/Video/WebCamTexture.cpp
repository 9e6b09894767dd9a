/*
 * Feeds a texture from a camera: the capture manager is polled for frames, which are copied into a
 * CPU picture and uploaded to the graphics device. Play turns the device name into an index in a
 * freshly refreshed device list, sets the device up and sizes the picture to it. Update then polls
 * that index, and Stop or the destructor gives the device back. The number of devices is shared by
 * all textures through one variable, while the index and the capture state belong to each texture.
 * Pixel reads work on the last copied picture and are refused when no capture is running.
 */
#include "Audio/Video/WebCamTexture.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Utilities/UserAuthorization.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Input/WebCamCaptureManager.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/TransferRedirects.h"
#include "Textures/PixelAccess.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(WebCamTexture, "WebCamTexture", false, false)

namespace
{
// The count from the last ListDevices call, shared by all textures. Zero stands both for "not
// listed yet" and "none found", so GetDeviceNames lists again for as long as it is zero.
int gWebCamDeviceCount = 0;

void WebCamTextureError(const QorvaStr& text) { DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeError); }
}  // namespace

WebCamTexture::~WebCamTexture()
{
    // Only the device is given back here. The StopCaptureDevice hook is not run, and a virtual
    // call from this destructor could no longer reach a derived class's override.
    if (m_Capturing)
        ReleaseDevice();
}

void WebCamTexture::InitializeClass() { CreateWebCamCaptureManager(); }

void WebCamTexture::CleanupClass() { DestroyWebCamCaptureManager(); }

void WebCamTexture::GetDeviceNames(std::vector<WebCamDeviceRecord>& devices, bool forceRefresh)
{
    WebCamCaptureManager* manager = GetWebCamCaptureManager();
    // Cleared before the manager is checked, so a caller without a manager gets an empty list and
    // not its old entries.
    devices.clear();
    if (manager == nullptr)
        return;
    if (gWebCamDeviceCount == 0 || forceRefresh)
        gWebCamDeviceCount = manager->ListDevices();
    for (int i = 0; i < gWebCamDeviceCount; ++i)
    {
        const char* listed = manager->GetDeviceName(i);
        QorvaStr name = listed != nullptr ? listed : "";
        // Adds suffixes until the name is free. The suffix goes onto the name as already extended,
        // so three cameras called "Cam" become "Cam", "Cam 1" and "Cam 1 2". The loop ends because
        // the name grows on each round while the list stays the same.
        for (int retry = 1;; ++retry)
        {
            bool taken = false;
            for (const WebCamDeviceRecord& device : devices)
                taken = taken || device.name == name;
            if (!taken)
                break;
            name += Format(" %d", retry);
        }
        // Each device is pushed exactly once and in the manager's order, so a position in this
        // list is also the manager's device index. GetDeviceIdFromDeviceList depends on that;
        // skipping a device here would shift the indices after it.
        devices.push_back(WebCamDeviceRecord{name, 1});
    }
}

int WebCamTexture::GetDeviceIdFromDeviceList(const QorvaStr& name)
{
    std::vector<WebCamDeviceRecord> devices;
    // The refresh is forced so that the index returned fits the devices present now and not an
    // older count.
    GetDeviceNames(devices, true);
    if (!name.empty())
    {
        // The comparison is with the names after they were made unique, so "Cam 1" picks the
        // second of two cameras called "Cam".
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].name == name)
                return static_cast<int>(i);
        WebCamTextureError("Cannot find webcam device " + name + ".");
        return -1;
    }
    if (!devices.empty())
        return 0;
    WebCamTextureError("No available webcams are found. Either there is no webcam connected, or they are all in use by other "
                       "applications (like Skype).");
    return -1;
}

bool WebCamTexture::StartCaptureDevice()
{
    if (!HasUserAuthorization(kUserAuthorizationWebCam))
    {
        WebCamTextureError("Cannot use web cam, since the user has not authorized this!");
        return false;
    }
    WebCamCaptureManager* manager = GetWebCamCaptureManager();
    const int index = GetDeviceIdFromDeviceList(m_DeviceName);
    // The lookup has already logged why it answered -1, so nothing more is logged here.
    if (index == -1 || manager == nullptr)
        return false;
    m_DeviceIndex = index;
    // Set before SetupDevice opens the device. Zero or less sets no rate, and fractions are cut
    // off: 29.97 is passed on as 29.
    if (m_RequestedFPS > 0.0f)
        manager->SetIdealFrameRate(index, static_cast<int>(m_RequestedFPS));
    if (!manager->SetupDevice(index, m_RequestedWidth, m_RequestedHeight))
    {
        // Back to -1, so that a later ReleaseDevice does not stop a device that was never set up.
        m_DeviceIndex = -1;
        return false;
    }
    // The picture takes the size the device reports, which may differ from the requested one.
    InitVideoMemory(static_cast<int>(manager->GetWidth(index)), static_cast<int>(manager->GetHeight(index)));
    return true;
}

bool WebCamTexture::CanGetPixels() const
{
    if (!m_Capturing)
    {
        WebCamTextureError("Cannot get pixels when webcam is not running");
        return false;
    }
    if (!m_Readable)
    {
        WebCamTextureError("Cannot get pixels when webcam is non-readable");
        return false;
    }
    return true;
}

ColorRGBAf WebCamTexture::GetPixel(int x, int y) const
{
    const uint32_t* picture = GetImageBuffer();
    // CanGetPixels comes first so that its error is logged even when there is no picture; a
    // missing picture during capture fails silently.
    if (!CanGetPixels() || picture == nullptr)
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    return GetImagePixel(reinterpret_cast<const uint8_t*>(picture), GetDataWidth(), GetDataHeight(), kTexFormatARGB32, GetWrapMode(), x, y);
}

bool WebCamTexture::GetPixels(int x, int y, int blockWidth, int blockHeight, ColorRGBAf* out) const
{
    const uint32_t* picture = GetImageBuffer();
    if (!CanGetPixels() || picture == nullptr)
        return false;
    // A block with no area writes nothing to out and still counts as a success.
    if (blockWidth > 0 && blockHeight > 0)
        GetImagePixels(reinterpret_cast<const uint8_t*>(picture), GetDataWidth(), GetDataHeight(), kTexFormatARGB32, x, y, blockWidth,
                       blockHeight, out);
    return true;
}

bool WebCamTexture::GetPixels32(void* destination, size_t size) const
{
    if (!CanGetPixels())
        return false;
    const uint32_t* picture = GetImageBuffer();
    const size_t rowBytes = (size_t)GetDataWidth() * 4;
    // Four bytes a pixel: a 640 x 480 picture needs 1,228,800 bytes. The product is formed in
    // size_t, not int.
    if (size < rowBytes * (size_t)GetDataHeight())
    {
        WebCamTextureError("Buffer is too small to get image data");
        return false;
    }
    if (picture == nullptr)
        return false;
    return GetImagePixels32(reinterpret_cast<const uint8_t*>(picture), GetDataWidth(), GetDataHeight(), kTexFormatARGB32, 0, 0,
                            GetDataWidth(), GetDataHeight(), static_cast<ColorRGBA32*>(destination));
}

QorvaStr WebCamTexture::GetDeviceName() const
{
    // A name that was set is returned as it stands, without checking that such a camera is
    // connected.
    if (!m_DeviceName.empty())
        return m_DeviceName;
    std::vector<WebCamDeviceRecord> devices;
    GetDeviceNames(devices, true);
    return devices.empty() ? QorvaStr("no camera available.") : devices[0].name;
}

void WebCamTexture::ReleaseDevice()
{
    // The index test makes this harmless after a failed start or a second call, because the index
    // is -1 then.
    if (WebCamCaptureManager* manager = GetWebCamCaptureManager())
        if (m_DeviceIndex >= 0)
            manager->StopDevice(m_DeviceIndex);
    m_DeviceIndex = -1;
}

void WebCamTexture::Play()
{
    if (!m_Capturing)
    {
        // Counts attempts and not successes: it goes up before the start is tried, and stays up
        // when the start fails. Resuming a paused capture skips this block and leaves the count
        // alone.
        ++m_CaptureStartCount;
        m_Capturing = StartCaptureDevice();
    }
    if (m_Capturing)
    {
        m_Playing = true;
        // A texture made without waking (tests) joins the video textures when it first plays.
        AddToVideoTextures();
    }
}

void WebCamTexture::Stop()
{
    if (m_Capturing)
    {
        // The hook runs while the device is still open and its index still valid; the picture is
        // released last, once nothing is capturing into it.
        StopCaptureDevice();
        ReleaseDevice();
        m_Capturing = false;
        ReleaseVideoMemory();
    }
    m_Playing = false;
    m_DidUpdateThisFrame = false;
}

void WebCamTexture::Update()
{
    // Cleared before the early returns, so that a poll without a new frame, or one that fails,
    // does not keep the previous answer.
    m_DidUpdateThisFrame = false;
    WebCamCaptureManager* manager = GetWebCamCaptureManager();
    if (!m_Capturing || manager == nullptr)
        return;
    // 0 means no new frame and -1 a failed device; other values mean that a frame is waiting.
    const int state = manager->IsFrameNew(m_DeviceIndex);
    if (state == 0)
        return;
    if (state == -1)
    {
        WebCamTextureError("Error capturing camera feed. Maybe the camera has been disconnected?");
        Stop();
        return;
    }
    // The frame is copied at the device's size: a device whose size changed gets a picture of its
    // new size first, so that no frame is written past the picture.
    const int width = static_cast<int>(manager->GetWidth(m_DeviceIndex)), height = static_cast<int>(manager->GetHeight(m_DeviceIndex));
    if (width != GetDataWidth() || height != GetDataHeight() || GetImageBuffer() == nullptr)
        InitVideoMemory(width, height);
    uint8_t* picture = reinterpret_cast<uint8_t*>(GetImageBuffer());
    // Checked again because InitVideoMemory may not have provided a picture of this size. The
    // tests run left to right, so GetPixels is not reached with a null or wrongly sized picture.
    // The last argument is the row length in bytes.
    if (picture == nullptr || width != GetDataWidth() || height != GetDataHeight() ||
        !manager->GetPixels(m_DeviceIndex, picture, GetDataWidth() * 4))
        return;
    // Set once the copy has succeeded, so the frame counts as new even when there is no graphics
    // device to upload it to.
    m_DidUpdateThisFrame = true;
    if (GfxDevice* device = GetGfxDevice())
        device->UploadTexture2D(GetTextureID(), kTexDim2D, picture, GetDataWidth() * GetDataHeight() * 4, GetDataWidth(),
                                GetDataHeight(), kTexFormatARGB32, 1, 0, GetUsageMode(), GetActiveTextureColorSpace());
}

namespace
{
void RegisterWebCamTextureClassItself()
{
    WebCamTexture::RegisterClassA();
}
}  // namespace

void RegisterWebCamTextureClass()
{
    // The capture manager is created by the initialise callback and destroyed by the clean-up one,
    // so GetWebCamCaptureManager's users in this class test for null.
    RegisterInitializeClassCallback(kClassIDWebCamTexture, RegisterWebCamTextureClassItself, WebCamTexture::InitializeClass, nullptr,
                                    WebCamTexture::CleanupClass);
}
