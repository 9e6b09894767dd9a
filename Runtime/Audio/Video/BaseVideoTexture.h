#pragma once
// The base of the textures whose picture is replaced while they play (movies and webcams): the
// picture size, the pixel buffer in ARGB32 (rows bottom to top, one spare row ahead of the
// picture), its device texture, the playing and did-update flags, and the list of every live video
// texture that the audio module updates, pauses and stops.

#include "Textures/Texture.h"

#include <cstdint>
#include <vector>

// One decoded 4:2:0 frame: its planes (strides may be negative), the picture's size and offset in
// them, and the planes' own sizes.
struct YUVFrame
{
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int yStride;
    int uvStride;
    int width;
    int height;
    int offsetX;
    int offsetY;
    int yWidth;
    int yHeight;
    int uvWidth;
    int uvHeight;
};

class BaseVideoTexture : public Texture
{
    DECLARE_OBJECT_CLASS(BaseVideoTexture, Texture)
public:
    BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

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

    // Sets the picture size and allocates (height + 1) rows of width x 4 bytes, opaque black, then
    // makes the device texture. Sizes whose byte count overflows allocate nothing.
    void InitVideoMemory(int width, int height);
    void ReleaseVideoMemory();
    // The picture opaque black again, as the video memory starts, and sent to the device texture.
    void ClearPicture();
    // The picture, one row into the buffer; null without video memory.
    uint32_t* GetImageBuffer() const { return m_ImageBuffer != nullptr ? m_ImageBuffer + m_PictureWidth : nullptr; }
    // The device texture made again from the picture (bilinear, clamped, no mip maps).
    void CreateGfxTexture();
    // The whole picture sent to the device texture; sets the did-update flag.
    void UploadTextureData();
    bool DidUpdateThisFrame() const { return m_DidUpdate; }
    // Writes a frame into the picture, the frame's top row into the picture's last (top) row.
    void ConvertYUVFrame(const YUVFrame& frame);

    virtual void Update() = 0;
    // The defaults only set or clear the playing flag.
    virtual void Play();
    virtual void Pause();
    virtual void Stop();
    virtual bool IsPlaying() const { return m_Playing; }

    // The live video textures, in the order they woke.
    static const std::vector<BaseVideoTexture*>& GetVideoTextures();
    static void UpdateVideoTextures();
    static void PauseVideoTextures();
    static void StopVideoTextures();
    // The integer YUV to RGB tables (built once).
    static void InitYUVToRGBTables();

protected:
    // Enters the list of live video textures (once).
    void AddToVideoTextures();
    void RemoveFromVideoTextures();

    int32_t m_PictureWidth = 16;
    int32_t m_PictureHeight = 16;
    bool m_Playing = false;
    bool m_DidUpdate = false;
    bool m_Readable = true;

private:
    void FillBlack();
    uint32_t* m_ImageBuffer = nullptr;
    bool m_HasGfxTexture = false;
};

// The forwards the module interface and the player's frame use.
void UpdateVideoTextures();
void StopVideoTextures();
void PauseVideoTextures();
