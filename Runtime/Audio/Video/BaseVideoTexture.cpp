#include "Audio/Video/BaseVideoTexture.h"

#include "Audio/Video/WebCamTexture.h"

#include "Foundation/Memory/MemoryManager.h"

IMPLEMENT_OBJECT_CLASS(BaseVideoTexture, "BaseVideoTexture", true, false)
IMPLEMENT_OBJECT_CLASS(WebCamTexture, "WebCamTexture", false, false)

BaseVideoTexture::~BaseVideoTexture()
{
    ReleaseVideoMemory();
}

int64_t BaseVideoTexture::GetRuntimeMemorySize() const
{
    // 32-bit arithmetic, as the size is reported as a 32-bit count.
    const uint32_t bytes = static_cast<uint32_t>(m_PictureHeight) * static_cast<uint32_t>(m_PictureWidth) * 4u;
    return static_cast<int32_t>(bytes);
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    ReleaseVideoMemory();
    if (width <= 0 || height <= 0)
        return;
    m_PictureWidth = width;
    m_PictureHeight = height;
    const size_t bytes = (static_cast<size_t>(height) + 1) * static_cast<size_t>(width) * 4;
    m_ImageBuffer = static_cast<uint32_t*>(QORVA_MALLOC(kMemTexture, bytes));
}

bool BaseVideoTexture::ExtractImageImpl(ImageReference* image, ImageReference::BlitMode mode, bool, int) const
{
    uint32_t* picture = GetImageBuffer();
    if (picture == nullptr || image == nullptr)
        return false;
    const ImageReference source(m_PictureWidth, m_PictureHeight, m_PictureWidth * 4, kTexFormatARGB32, picture);
    BlitImage(*image, source, mode);
    return true;
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_ImageBuffer != nullptr)
        QORVA_FREE(kMemTexture, m_ImageBuffer);
    m_ImageBuffer = nullptr;
}

void BaseVideoTexture::Play()
{
    m_Playing = true;
}

void BaseVideoTexture::Pause()
{
    m_Playing = false;
}

void BaseVideoTexture::Stop()
{
    Pause();
}

bool WebCamTexture::StartCaptureDevice()
{
    // No capture device on this platform yet: the texture gets a picture of the requested size.
    InitVideoMemory(m_RequestedWidth, m_RequestedHeight);
    return GetImageBuffer() != nullptr;
}

void WebCamTexture::Play()
{
    if (!m_CaptureStarted)
    {
        ++m_CaptureStartCount;
        m_HasCaptureDevice = true;
        m_CaptureStarted = StartCaptureDevice();
    }
    if (m_CaptureStarted)
        m_Playing = true;
}

void WebCamTexture::Stop()
{
    if (m_HasCaptureDevice)
    {
        StopCaptureDevice();
        m_CaptureStarted = false;
        ReleaseVideoMemory();
    }
    m_Playing = false;
}
