#include "Audio/Video/BaseVideoTexture.h"

#include "Foundation/Memory/MemoryManager.h"

IMPLEMENT_OBJECT_CLASS(BaseVideoTexture, "BaseVideoTexture", true, false)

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
    // Every pixel starts opaque black (ARGB32: alpha in the first byte).
    uint8_t* pixels = reinterpret_cast<uint8_t*>(m_ImageBuffer);
    for (size_t i = 0; i < bytes; i += 4)
    {
        pixels[i] = 0xFF;
        pixels[i + 1] = pixels[i + 2] = pixels[i + 3] = 0;
    }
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
