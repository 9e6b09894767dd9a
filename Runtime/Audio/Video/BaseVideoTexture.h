#pragma once
// The base of the textures whose picture is replaced while they play (movies and webcams): the
// picture size, the pixel buffer (one spare row ahead of the picture) and the playing flag with
// its default play, pause and stop.

#include "Textures/Texture.h"

#include <cstdint>

class BaseVideoTexture : public Texture
{
    DECLARE_OBJECT_CLASS(BaseVideoTexture, Texture)
public:
    BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}
    ~BaseVideoTexture() override;

    // The picture's bytes: height x width x 4, in 32-bit arithmetic; nothing of the spare row.
    int64_t GetRuntimeMemorySize() const override;
    int GetDataWidth() const override { return m_PictureWidth; }
    int GetDataHeight() const override { return m_PictureHeight; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    // The picture reaches the device with each new frame; there is nothing to reload.
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool CanReuploadDataToGfxDevice() const override { return false; }
    // Copies the current picture (ARGB32) into the destination.
    bool ExtractImageImpl(ImageReference* image, ImageReference::BlitMode mode, bool useMipLevel,
                          int imageIndex) const override;

    // Sets the picture size and allocates (height + 1) rows of width x 4 bytes.
    void InitVideoMemory(int width, int height);
    void ReleaseVideoMemory();
    // The picture, one row into the buffer; null without video memory.
    uint32_t* GetImageBuffer() const { return m_ImageBuffer != nullptr ? m_ImageBuffer + m_PictureWidth : nullptr; }

    virtual void Update() = 0;
    // The defaults only set or clear the playing flag.
    virtual void Play();
    virtual void Pause();
    virtual void Stop();
    virtual bool IsPlaying() const { return m_Playing; }

protected:
    int32_t m_PictureWidth = 16;
    int32_t m_PictureHeight = 16;
    bool m_Playing = false;

private:
    uint32_t* m_ImageBuffer = nullptr;
};
