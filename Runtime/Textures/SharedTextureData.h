#pragma once
// The CPU pixels of a 2D texture (or a cube map's faces): image count images back to back, each with
// its mip chain from the top level down. Reference counted, so that the device can keep a block
// alive until it has consumed an upload while the texture moves on to a private copy.

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/Formats/Image.h"

#include <cstdint>

class SharedTextureData : public ThreadSharedObject
{
public:
    // Sizes only, no bytes (the empty target of Decrunch).
    explicit SharedTextureData(MemLabelIdentifier label);
    // The byte array holds imageSize × imageCount bytes plus one pixel of slack for uncompressed
    // formats when allocate is set; fill sets the new bytes to 0xCD.
    SharedTextureData(MemLabelIdentifier label, int width, int height, TextureFormat format, int imageSize,
                      int imageCount, int mipCount, bool fill, bool allocate);
    // The private copy of UnshareTextureData: all bytes and sizes.
    SharedTextureData(const SharedTextureData& other);
    ~SharedTextureData() override;

    SharedTextureData& operator=(const SharedTextureData&) = delete;

    // Makes a new block under the label "Texture"; Release drops one reference.
    template<class... Args>
    static SharedTextureData* Create(Args&&... args)
    {
        return QORVA_NEW(SharedTextureData, kMemTexture)(static_cast<Args&&>(args)...);
    }
    void Release();

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    size_t GetDataSize() const { return m_Data.size(); }
    bool HasData() const { return !m_Data.empty(); }
    uint8_t* GetData() { return m_Data.data(); }
    const uint8_t* GetData() const { return m_Data.data(); }
    // The start of an image, null without bytes.
    uint8_t* GetImageData(int image);
    const uint8_t* GetImageData(int image) const;

    // A reference over mip level m of image i; false without bytes or for a compressed format.
    bool GetImageReference(ImageReference* image, int imageIndex, int mipLevel) const;
    ImageReference GetImageReference(int imageIndex, int mipLevel) const;

    // Copies (or rescales) a mip of an image into the destination, decompressing block formats.
    bool ExtractImage(ImageReference* destination, ImageReference::BlitMode mode, bool useMipLevel,
                      int imageIndex) const;
    // Copies the compressed blocks of the best-fitting mip into a destination laid out for
    // width × height, padding missing blocks with zero bytes.
    void ExtractCompressedImage(uint8_t* destination, int width, int height, int imageIndex) const;
    // Replaces the receiver's contents by the DXT form of a crunched source.
    bool Decrunch(const SharedTextureData& source);

    // Takes over the byte array of a freshly decoded buffer (Decrunch and the loaders).
    void AssignBytes(const uint8_t* bytes, size_t count);

private:
    dynamic_array<uint8_t> m_Data;
    int m_Width;
    int m_Height;
    TextureFormat m_Format;
    int m_ImageSize;
    int m_ImageCount;
    int m_MipCount;
};

// The mip level whose size best fits a destination: how many halvings of the source reach it.
int ChooseMipLevelForSize(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight);
