#pragma once
// A video texture fed by a camera through the camera capture manager (Input/WebCamCaptureManager):
// the device chosen by name, the user's camera authorisation checked, capture started at the
// requested size and frame rate, each new frame copied into the picture and sent to the device.
// Pause keeps the device running and the last picture; Stop closes the device and releases the
// picture. Main thread only.

#include "Audio/Video/BaseVideoTexture.h"
#include "Foundation/Strings/QorvaString.h"
#include "Math/Color.h"

#include <vector>

struct WebCamDeviceRecord
{
    QorvaStr name;
    int flags;  // always 1
};

class WebCamTexture : public BaseVideoTexture
{
    DECLARE_OBJECT_CLASS(WebCamTexture, BaseVideoTexture)
public:
    WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}
    ~WebCamTexture() override;

    // Grabs the waiting frame while capturing; a lost camera logs and stops the texture.
    void Update() override;
    // Opens the device when it is not capturing; plays once it captures.
    void Play() override;
    void Stop() override;

    bool IsCaptureStarted() const { return m_Capturing; }
    int GetCaptureStartCount() const { return m_CaptureStartCount; }
    // Whether the last Update took a new frame.
    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    bool IsRunning() const { return m_Capturing; }

    // Pixel reads of the last frame: only while running and readable (else the error is logged).
    bool CanGetPixels() const;
    // The pixel at (x, y), coordinates outside the picture wrapped by the wrap mode; (0, 0, 0, 0)
    // when pixels cannot be read.
    ColorRGBAf GetPixel(int x, int y) const;
    // The block at (x, y), row by row from the bottom; false when pixels cannot be read.
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, ColorRGBAf* out) const;
    // The whole picture as RGBA32 into `size` bytes; false (with an error when too small) otherwise.
    bool GetPixels32(void* destination, size_t size) const;
    // The device's name, else the first device's, else "no camera available.".
    QorvaStr GetDeviceName() const;
    virtual int GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }

    void SetRequestedWidth(int width) { m_RequestedWidth = width; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    void SetRequestedHeight(int height) { m_RequestedHeight = height; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    void SetDevice(const QorvaStr& name) { m_DeviceName = name; }
    const QorvaStr& GetDevice() const { return m_DeviceName; }

    // The devices as scripts see them: names made unique with " 1", " 2", ... appended.
    static void GetDeviceNames(std::vector<WebCamDeviceRecord>& devices, bool forceRefresh);
    // The device index of a name (empty: the first device); logs and answers -1 when none fits.
    static int GetDeviceIdFromDeviceList(const QorvaStr& name);

    // Class initialisation and clean-up: the capture manager lives with the class.
    static void InitializeClass();
    static void CleanupClass();

protected:
    // Checks the authorisation, finds the device and starts the capture; false when it cannot.
    virtual bool StartCaptureDevice();
    // Called by Stop before the device is given back to the capture manager.
    virtual void StopCaptureDevice() {}

    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    QorvaStr m_DeviceName;

private:
    // Stops the opened device in the capture manager.
    void ReleaseDevice();

    bool m_Capturing = false;
    int m_DeviceIndex = -1;
    int m_CaptureStartCount = 0;
    bool m_DidUpdateThisFrame = false;
};

// Registers the class (id 158, base Texture) with its class callbacks.
void RegisterWebCamTextureClass();
