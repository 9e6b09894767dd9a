#pragma once
// A video texture fed by a capture device. Pause keeps the device running and the last picture;
// Stop closes the device and releases the picture.

#include "Audio/Video/BaseVideoTexture.h"

class WebCamTexture : public BaseVideoTexture
{
    DECLARE_OBJECT_CLASS(WebCamTexture, BaseVideoTexture)
public:
    WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}

    void Update() override {}
    // Starts the capture device when it is not started; plays only once it is.
    void Play() override;
    void Stop() override;

    bool IsCaptureStarted() const { return m_CaptureStarted; }
    int GetCaptureStartCount() const { return m_CaptureStartCount; }

protected:
    // Opens and starts the capture device at the requested size; false when it cannot.
    virtual bool StartCaptureDevice();
    virtual void StopCaptureDevice() {}

    int m_RequestedWidth = 640;
    int m_RequestedHeight = 480;

private:
    bool m_HasCaptureDevice = false;
    bool m_CaptureStarted = false;
    int m_CaptureStartCount = 0;
};
