/*
 * Keeps a video's current picture in memory as ARGB32 and mirrors it into a device texture.
 * InitVideoMemory sets the size, allocates a black picture and makes the device texture; after
 * that, new pixels are written into the picture, for YUV frames by ConvertYUVFrame, and
 * UploadTextureData sends them on. A file-wide list, which AwakeFromLoad enters, lets the static
 * functions update, pause or stop the listed textures together. Update clears the did-update flags
 * before it runs the playing textures, so a set flag speaks of the current round.
 */
#include "Audio/Video/BaseVideoTexture.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <limits>

IMPLEMENT_OBJECT_CLASS(BaseVideoTexture, "BaseVideoTexture", true, false)

namespace
{
// Plain pointers that own nothing: an object has to leave the list before it is destroyed.
std::vector<BaseVideoTexture*> gVideoTextures;

// Integer YUV to RGB (BT.601 studio range), each entry an arithmetic shift right by 8.
int gTy[256], gTvr[256], gTvg[256], gTug[256], gTub[256];
// clamp(x) for x from -384 to 639: gClamp[x + 384].
uint8_t gClamp[1024];
bool gTablesBuilt = false;

}  // namespace

void BaseVideoTexture::InitYUVToRGBTables()
{
    if (gTablesBuilt)
        return;
    for (int i = 0; i < 256; ++i)
    {
        // This is 298 * (i - 16) multiplied out, with no rounding term: 16 gives 0 and 235 gives
        // 65262 >> 8 = 254.
        gTy[i] = (298 * i - 4768) >> 8;
        // The chroma offsets are the factor times 128, less 128 to round to nearest: 409 * 128 -
        // 128 = 52224. Neutral chroma, 128, therefore gives 128 >> 8 = 0 in all four tables.
        gTvr[i] = (409 * i - 52224) >> 8;
        gTvg[i] = (208 * i - 26496) >> 8;
        gTug[i] = (100 * i - 12672) >> 8;
        gTub[i] = (516 * i - 65920) >> 8;
    }
    // Blue reaches furthest: -19 - 258 = -277 at the low end and 278 + 256 = 534 at the high end,
    // so the indices used run from 107 to 918.
    for (int i = 0; i < 1024; ++i)
        gClamp[i] = (uint8_t)std::clamp(i - 384, 0, 255);
    gTablesBuilt = true;
}

BaseVideoTexture::BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
    // Matches the 16 x 16 size the picture fields start with, until InitVideoMemory sets a real
    // one.
    SetTexelSize(1.0f / 16.0f, 1.0f / 16.0f);
}

BaseVideoTexture::~BaseVideoTexture()
{
    // Both calls do nothing when repeated, so an earlier cleanup does no harm. The device texture
    // is not deleted here; that is the work of MainThreadCleanup.
    RemoveFromVideoTextures();
    ReleaseVideoMemory();
}

const std::vector<BaseVideoTexture*>& BaseVideoTexture::GetVideoTextures() { return gVideoTextures; }

void BaseVideoTexture::AddToVideoTextures()
{
    if (std::find(gVideoTextures.begin(), gVideoTextures.end(), this) == gVideoTextures.end())
        gVideoTextures.push_back(this);
}

void BaseVideoTexture::RemoveFromVideoTextures()
{
    gVideoTextures.erase(std::remove(gVideoTextures.begin(), gVideoTextures.end(), this), gVideoTextures.end());
}

void BaseVideoTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    AddToVideoTextures();
    InitYUVToRGBTables();
}

void BaseVideoTexture::MainThreadCleanup()
{
    if (m_HasGfxTexture)
        if (GfxDevice* device = GetGfxDevice())
            device->DeleteTexture(m_TexID);
    // Cleared even when there is no device, so no later upload goes to a texture that is gone.
    m_HasGfxTexture = false;
    RemoveFromVideoTextures();
    Super::MainThreadCleanup();
}

int64_t BaseVideoTexture::GetRuntimeMemorySize() const
{
    // 32-bit arithmetic, as the size is reported as a 32-bit count.
    const uint32_t bytes = static_cast<uint32_t>(m_PictureHeight) * static_cast<uint32_t>(m_PictureWidth) * 4u;
    return static_cast<int32_t>(bytes);
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    // The old picture goes first, so a size refused below leaves the texture with no picture
    // rather than one of the wrong size.
    ReleaseVideoMemory();
    if (width <= 0 || height <= 0)
        return;
    const bool powersOfTwo = IsPowerOfTwo(width) && IsPowerOfTwo(height);
    // Only a warning; the set-up goes on with the size as given.
    if (!powersOfTwo && GetGfxDevice() != nullptr && GetGraphicsCapabilities().npotTextureSupport == 0)
        DebugStringToFile("Warning! Video texture requires non-power-of-two-textures support in hardware.", 0, "", __LINE__,
                          0x40200);
    m_PictureWidth = width;
    m_PictureHeight = height;
    SetTexelSize(1.0f / (float)width, 1.0f / (float)height);
    // An unreadable texture keeps no picture in memory, and CreateGfxTexture then sets only the
    // sampling parameters.
    if (!m_Readable)
    {
        CreateGfxTexture();
        return;
    }
    // (height + 1) rows of width x 4 bytes, in 32-bit arithmetic as the picture size is reported.
    if (height == std::numeric_limits<int>::max())
    {
        ErrorString("integer overflow in addition");
        return;
    }
    // The test above keeps height + 1 within int, and two ints times 4 stay below 2^64, so the
    // limit is checked against the true product. For 1920 x 1080 this is 1081 * 1920 * 4 = 8302080
    // bytes.
    const uint64_t bytes = (uint64_t)(height + 1) * (uint64_t)width * 4u;
    if (bytes > std::numeric_limits<int32_t>::max())
    {
        ErrorString("integer overflow in multiplication");
        return;
    }
    m_ImageBuffer = static_cast<uint32_t*>(QORVA_MALLOC_ALIGNED(kMemTexture, (size_t)bytes, 16));
    // Needs the size fields set above, as does CreateGfxTexture, which uploads what this has
    // filled.
    FillBlack();
    CreateGfxTexture();
}

void BaseVideoTexture::FillBlack()
{
    if (m_ImageBuffer == nullptr)
        return;
    // Opaque black (ARGB32: alpha in the first byte), the spare row too.
    uint8_t* pixels = reinterpret_cast<uint8_t*>(m_ImageBuffer);
    const size_t bytes = (size_t)(m_PictureHeight + 1) * (size_t)m_PictureWidth * 4u;
    for (size_t i = 0; i < bytes; i += 4)
    {
        // ConvertYUVFrame writes only the three colour bytes of a pixel, so the opaque alpha of
        // its pictures comes from here.
        pixels[i] = 0xFF;
        pixels[i + 1] = pixels[i + 2] = pixels[i + 3] = 0;
    }
}

void BaseVideoTexture::ClearPicture()
{
    if (m_ImageBuffer == nullptr)
        return;
    FillBlack();
    // Replaces the pixels of the existing device texture instead of making it again, and sets the
    // did-update flag as a new frame would.
    UploadTextureData();
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_ImageBuffer != nullptr)
        QORVA_FREE(kMemTexture, m_ImageBuffer);
    // With null here GetImageBuffer gives null, and converting, uploading and extracting then do
    // nothing. The size fields and the device texture stay as they were.
    m_ImageBuffer = nullptr;
}

void BaseVideoTexture::CreateGfxTexture()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || m_TexID == 0)
        return;
    const TextureColorSpace colorSpace = GetActiveTextureColorSpace();
    if (m_Readable && GetImageBuffer() != nullptr)
    {
        // The same ID is used again, and the size may have changed, so the old texture is deleted
        // before the new upload.
        if (m_HasGfxTexture)
            device->DeleteTexture(m_TexID);
        device->UploadTexture2D(m_TexID, kTexDim2D, reinterpret_cast<const uint8_t*>(GetImageBuffer()), m_PictureWidth * m_PictureHeight * 4,
                                m_PictureWidth, m_PictureHeight, kTexFormatARGB32, 1, 0, GetUsageMode(), colorSpace);
        m_HasGfxTexture = true;
        TextureIDMapInsert(m_TexID, this);
        m_DidUpdate = true;
    }
    // Bilinear, clamped, anisotropy 1, no mip maps.
    device->SetTextureParams(m_TexID, kTexDim2D, 1, 1, 1, 1, false, 0.0f, colorSpace, 0);
}

void BaseVideoTexture::UploadTextureData()
{
    const uint32_t* picture = GetImageBuffer();
    // A partial update needs a device texture that already exists at this size, which
    // CreateGfxTexture provides.
    if (picture != nullptr && m_HasGfxTexture)
        if (GfxDevice* device = GetGfxDevice())
            device->UploadTextureSubData2D(m_TexID, reinterpret_cast<const uint8_t*>(picture), m_PictureWidth * m_PictureHeight * 4, 0, 0, 0,
                                           m_PictureWidth, m_PictureHeight, kTexFormatARGB32, GetActiveTextureColorSpace());
    // False only for a readable texture without a picture. The flag does not depend on a device,
    // so it is also set when nothing could be uploaded.
    m_DidUpdate = picture != nullptr || !m_Readable;
}

// Walks the frame from the top down and the picture from its last row back, two rows for each
// chroma row. It changes memory only; UploadTextureData must follow for the device to get the
// picture.
void BaseVideoTexture::ConvertYUVFrame(const YUVFrame& frame)
{
    uint8_t* image = reinterpret_cast<uint8_t*>(GetImageBuffer());
    if (image == nullptr || frame.y == nullptr || frame.u == nullptr || frame.v == nullptr)
        return;
    InitYUVToRGBTables();
    // The picture as far as both it and this texture reach; an odd last row goes to the spare row
    // ahead of the picture, an odd last column is never written past its row. Reads stay inside
    // the planes: rows and columns past them repeat their last one.
    const int width = std::min(frame.width, (int)m_PictureWidth), height = std::min(frame.height, (int)m_PictureHeight);
    if (width <= 0 || height <= 0)
        return;
    const int rowBytes = m_PictureWidth * 4;
    // Columns whose luma and chroma lie inside the planes take the fast path.
    const int lumaRoom = std::max(0, std::min(width, frame.yWidth - frame.offsetX));
    // One chroma column serves two pixels: 160 columns with no offset cover 320 pixels.
    const int chromaRoom = std::max(0, std::min(width, 2 * (frame.uvWidth - frame.offsetX / 2)));
    // Rounded down to whole pairs: a width of 5 gives 4 here, and the last column is left to the
    // slower loop.
    const int fast = std::min(lumaRoom, chromaRoom) & ~1;
    // The table sums stay within -384..639 for every 8-bit input (clamp index = value + 384).
    const uint8_t* clamp = gClamp + 384;
    // With a picture and frame 5 rows high, k = 2 writes rows 0 and -1. The spare row takes the
    // second one, so the pair needs no test of its own.
    for (int k = 0; 2 * k < height; ++k)
    {
        // Only the upper end is limited, so the planes need at least one row and the offsets must
        // not be negative.
        const int chromaRow = std::min(k + frame.offsetY / 2, frame.uvHeight - 1);
        const uint8_t* u = frame.u + (ptrdiff_t)chromaRow * frame.uvStride + frame.offsetX / 2;
        const uint8_t* v = frame.v + (ptrdiff_t)chromaRow * frame.uvStride + frame.offsetX / 2;
        for (int r = 0; r < 2; ++r)
        {
            // Image row height - 1 - 2k, then the one below it (-1 is the spare row).
            uint8_t* out = image + (ptrdiff_t)(m_PictureHeight - 1 - 2 * k - r) * rowBytes;
            const int videoRow = std::min(frame.offsetY + 2 * k + r, frame.yHeight - 1);
            const uint8_t* y = frame.y + (ptrdiff_t)videoRow * frame.yStride + frame.offsetX;
            int x = 0;
            for (; x < fast; x += 2)
            {
                const int V = v[x >> 1], U = u[x >> 1];
                const int redV = gTvr[V], greenUV = gTug[U] + gTvg[V], blueU = gTub[U];
                const int y0 = gTy[y[x]], y1 = gTy[y[x + 1]];
                uint8_t* p = out + x * 4;
                p[1] = clamp[y0 + redV];
                p[2] = clamp[y0 - greenUV];
                p[3] = clamp[y0 + blueU];
                p[5] = clamp[y1 + redV];
                p[6] = clamp[y1 - greenUV];
                p[7] = clamp[y1 + blueU];
            }
            for (; x < width; ++x)
            {
                // u and v already start at offsetX / 2, so the limited column is made relative to
                // that again. With offsetX 4 and uvWidth 10, x = 20 gives min(12, 9) - 2 = 7, the
                // plane's last column.
                const int chromaColumn = std::min(frame.offsetX / 2 + x / 2, frame.uvWidth - 1) - frame.offsetX / 2;
                const int V = v[chromaColumn], U = u[chromaColumn];
                const int Y = gTy[y[std::min(frame.offsetX + x, frame.yWidth - 1) - frame.offsetX]];
                uint8_t* p = out + x * 4;
                p[1] = clamp[Y + gTvr[V]];
                p[2] = clamp[Y - gTug[U] - gTvg[V]];
                p[3] = clamp[Y + gTub[U]];
            }
        }
    }
}

bool BaseVideoTexture::ExtractImageImpl(ImageReference* image, ImageReference::BlitMode mode, bool, int) const
{
    uint32_t* picture = GetImageBuffer();
    // Without a picture the destination is left untouched and the caller gets false.
    if (picture == nullptr || image == nullptr)
        return false;
    const ImageReference source(m_PictureWidth, m_PictureHeight, m_PictureWidth * 4, kTexFormatARGB32, picture);
    BlitImage(*image, source, mode);
    return true;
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
    // Goes through the virtual Pause, so a derived class that overrides only Pause has its version
    // run here too.
    Pause();
}

void BaseVideoTexture::UpdateVideoTextures()
{
    // A texture may stop itself (a lost camera) or another while the list is walked.
    const std::vector<BaseVideoTexture*> textures = gVideoTextures;
    // A pass of its own over all textures, so paused ones lose last round's flag too and no Update
    // has its flag cleared after it ran.
    for (BaseVideoTexture* texture : textures)
        texture->m_DidUpdate = false;
    // The copied pointer is looked up in the live list before it is used, because an earlier
    // Update may have removed or destroyed that texture.
    for (BaseVideoTexture* texture : textures)
        if (std::find(gVideoTextures.begin(), gVideoTextures.end(), texture) != gVideoTextures.end() && texture->IsPlaying())
            texture->Update();
}

void BaseVideoTexture::PauseVideoTextures()
{
    const std::vector<BaseVideoTexture*> textures = gVideoTextures;
    // Entries are not looked up again here, so a Pause override must not destroy another listed
    // texture.
    for (BaseVideoTexture* texture : textures)
        texture->Pause();
}

void BaseVideoTexture::StopVideoTextures()
{
    const std::vector<BaseVideoTexture*> textures = gVideoTextures;
    for (BaseVideoTexture* texture : textures)
    {
        texture->Stop();
        // Both calls are empty in this class; being virtual, they let a derived class renew its
        // device data once it has stopped.
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
}

void UpdateVideoTextures() { BaseVideoTexture::UpdateVideoTextures(); }
void StopVideoTextures() { BaseVideoTexture::StopVideoTextures(); }
void PauseVideoTextures() { BaseVideoTexture::PauseVideoTextures(); }
