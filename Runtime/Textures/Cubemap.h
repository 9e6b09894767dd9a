#pragma once
// Cubemap: six square power-of-two faces of one size and format, each with its own mip chain, in one
// texture data block of six images (face order +X, -X, +Y, -Y, +Z, -Z). It is a Texture2D in every
// other respect; it uploads all six faces with one device call and can smooth the seams between
// faces of a mip-mapped cube. Serialized as "Cubemap": the Texture2D fields, then "m_SourceTextures".

#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/TransferPPtr.h"
#include "Textures/Texture2D.h"

#include <vector>

class Cubemap : public Texture2D
{
    DECLARE_OBJECT_CLASS(Cubemap, Texture2D)
public:
    Cubemap(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Cubemap() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    int GetTextureLayerCount() const override { return 6; }
    TextureDimension GetDimension() const override { return kTexDimCUBE; }
    void UploadTexture(bool forceReupload) override;
    // A streamed cube map reads its six faces as one piece, clamped and never rescaled.
    void UpdateFileTextureUploadInstruction(FileTextureUploadInstruction* instruction) override;
    bool InitTexture(int width, int height, TextureFormat format, int flags = kMipmapMask, int imageCount = 6,
                     int mipCount = -1, intptr_t nativeTexture = 0) override;
    void RebuildMipMap() override;

    // The seamless edge fix-up over every mip level of the CPU data (the caller applies it).
    void SmoothEdges(int width);

    std::vector<PPtr<Texture2D> >& GetSourceTextures() { return m_SourceTextures; }

private:
    std::vector<PPtr<Texture2D> > m_SourceTextures;
};

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

// Uploads six faces (each a full mip chain) as one cube texture, transcoding crunched data first.
// False (nothing uploaded) when the transcoding fails.
bool UploadCubemapData(TextureID texture, const uint8_t* data, uint64_t dataSize, uint64_t faceSize, int faceWidth,
                       int faceHeight, int mipCount, TextureFormat format, uint32_t uploadFlags, TextureColorSpace colorSpace,
                       GfxDevice* device);

// Averages the six faces' shared edges and corners of one mip level: six buffers of size × size
// pixels with the given channel count, blended over width pixels inwards.
void FixupCubeEdges(float* faces[6], int size, int channels, int width);
