/*
 * Sets up six-face cube textures, rebuilds their mip chains, uploads them and evens out the seams
 * between faces. UploadTexture holds its own reference on the data block while UploadCubemapData
 * transcodes crunched data and calls the device. SmoothEdges decodes one mip level at a time into
 * six float buffers, runs FixupCubeEdges on them and writes the pixels back. That fix-up rests on
 * tables that must agree with each other: which edges touch, the order in which edges are handled
 * and which cube corner lies at each face corner. Upload, mip rebuild and smoothing all unshare
 * the data block before they work on it.
 */
#include "Textures/Cubemap.h"
#include "Textures/AsyncUploadManager.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Textures/CrunchTranscoding.h"
#include "Textures/PixelAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(Cubemap, "Cubemap", false, false)

Cubemap::Cubemap(MemLabelIdentifier label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(6) {}

Cubemap::~Cubemap() = default;

// The image count argument is unnamed and ignored: the base class gets 6 whatever the caller
// passes. Both size checks come before the base call, so a refused size such as 100 × 100 or 64 ×
// 32 never reaches it.
bool Cubemap::InitTexture(int width, int height, TextureFormat format, int flags, int, int mipCount, intptr_t nativeTexture)
{
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    {
        ErrorStringObject("Texture has non-power of two size", this);
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", this);
        return false;
    }
    if (!Texture2D::InitTexture(width, width, format, flags, 6, mipCount, nativeTexture))
        return false;
    m_TextureDimension = kTexDimCUBE;
    return true;
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    const TextureFormat format = GetTextureFormat();
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", this);
        return;
    }
    SharedTextureData* data = GetSharedData();
    if (data == nullptr || data->GetImageCount() != 6)
    {
        ErrorStringObject("Cubemap must have 6 faces", this);
        return;
    }
    // Unsharing comes before the write so that other holders of the block keep their pixels. The
    // pointer is then fetched again, since the one used for the checks may name the shared block.
    UnshareTextureData();
    data = GetSharedData();
    if (!data->HasData())
        return;
    const int size = data->GetWidth();
    for (int face = 0; face < 6; ++face)
        GenerateMipMaps(data->GetImageData(face), size, size, 1, data->GetFormat());
}

bool UploadCubemapData(TextureID texture, const uint8_t* data, uint64_t dataSize, uint64_t faceSize, int faceWidth,
                       int faceHeight, int mipCount, TextureFormat format, uint32_t uploadFlags, TextureColorSpace colorSpace,
                       GfxDevice* device)
{
    uint8_t* decrunched = nullptr;
    if (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched)
    {
        // Goes in as the crunch file's byte count and comes back as that of the DXT blocks; format
        // is replaced in the same call, so the device is given values that describe the transcoded
        // data.
        uint32_t size = static_cast<uint32_t>(dataSize);
        decrunched = DecrunchTextureData(data, size, format, mipCount, faceWidth, faceHeight, 6, kMemTempAlloc);
        if (decrunched == nullptr)
            return false;
        data = decrunched;
        dataSize = size;
        // The buffer holds six equal mip chains, so one face is a sixth of it: 8 × 8 DXT1 faces
        // with one level take 32 bytes each, 192 in all.
        faceSize = size / 6;
        // The buffer is freed right after the device call, so the device must not be told to go on
        // reading the caller's memory.
        uploadFlags &= ~uint32_t(kUploadTextureDontCopyData);
    }
    // Without a device nothing is sent, yet the result is still true: false is kept for a failed
    // transcoding.
    if (device != nullptr)
        device->UploadTextureCube(texture, data, static_cast<int>(dataSize), static_cast<int>(faceSize), faceWidth, format,
                                  mipCount, uploadFlags, colorSpace);
    if (decrunched != nullptr)
        QORVA_FREE(kMemTempAlloc, decrunched);
    return true;
}

void Cubemap::UploadTexture(bool forceReupload)
{
    if (GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6)
        ErrorString("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6");
    if (GetSharedData() == nullptr || !GetSharedData()->HasData())
    {
        // A cube map without CPU data has nothing to upload (a non-readable one after its upload).
        ErrorStringObject("No texture data available to upload", this);
        return;
    }
    // Six faces are read from the block: with fewer images that would run past its end.
    if (GetImageCount() != 6)
        return;
    UnshareTextureData();
    // This reference has to be given back on each way out: the two error paths release it
    // directly, and success passes it to the current device if there is one.
    SharedTextureData* data = AcquireSharedTextureData();
    const TextureFormat format = data->GetFormat();
    const uint64_t imageSize = static_cast<uint64_t>(data->GetImageSize());
    // One crunch file holds all six faces, so its image size is already the total. With an image
    // size of 1000 bytes, crunched data needs 1000 and other formats need 6000; a smaller block is
    // refused before anything reads past its end.
    const uint64_t dataSize = (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched) ? imageSize : 6 * imageSize;
    if (data->GetDataSize() < dataSize)
    {
        ErrorStringObject("No texture data available to upload", this);
        data->Release();
        return;
    }
    uint32_t flags = (forceReupload || !m_IsUploaded) ? 3u : 1u;
    const TextureColorSpace colorSpace = GetActiveColorSpace() == kLinearColorSpace ? GetStoredColorSpace() : 0;
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (!UploadCubemapData(m_TexID, data->GetData(), dataSize, imageSize, GetGPUWidth(), GetGPUHeight(), GetMipmapCount(),
                           format, flags, colorSpace, device))
    {
        ErrorStringObject("Decrunching failed.", this);
        data->Release();
        return;
    }
    if (GfxDevice* current = GetGfxDevice())
        current->ReleaseSharedTextureData(data);
    else
        data->Release();
    TextureIDMapInsert(m_TexID, this);
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    // Not reached after an error, so when a first upload fails the next call still passes the
    // first-upload flags.
    m_IsUploaded = true;
    if (device != nullptr)
        device->SetTextureName(m_TexID, GetName());
    if (s_UploadListener)
        s_UploadListener(*this);
    // Comes last so that the upload listener runs while the CPU data is still there.
    if (!m_IsReadable)
        ReleaseTextureData();
}

// --- seamless edges ---

namespace
{
// The values carry meaning: they index the columns of kNeighbours, and FixupCubeEdges adds two of
// them to find the walking direction. Left + bottom and right + top must both stay 3.
enum CubeEdge
{
    kEdgeLeft = 0,
    kEdgeRight = 1,
    kEdgeTop = 2,
    kEdgeBottom = 3
};

// Names one edge of one face: in kNeighbours the edge that touches the indexed one, in kEdgeOrder
// the edge to handle next.
struct EdgeNeighbour
{
    int face;
    int edge;
};

// Per face: left, right, top, bottom.
const EdgeNeighbour kNeighbours[6][4] = {
    {{4, kEdgeRight}, {5, kEdgeLeft}, {2, kEdgeRight}, {3, kEdgeRight}},
    {{5, kEdgeRight}, {4, kEdgeLeft}, {2, kEdgeLeft}, {3, kEdgeLeft}},
    {{1, kEdgeTop}, {0, kEdgeTop}, {5, kEdgeTop}, {4, kEdgeTop}},
    {{1, kEdgeBottom}, {0, kEdgeBottom}, {4, kEdgeBottom}, {5, kEdgeBottom}},
    {{1, kEdgeRight}, {0, kEdgeLeft}, {2, kEdgeBottom}, {3, kEdgeTop}},
    {{0, kEdgeRight}, {1, kEdgeLeft}, {2, kEdgeTop}, {3, kEdgeBottom}},
};

// Each of the cube's 12 edges appears once, from one of its two faces. Faces 0 and 1 bring four
// each, and faces 4 and 5 add the four they share with faces 2 and 3, which therefore need no
// entries.
const EdgeNeighbour kEdgeOrder[12] = {{0, kEdgeLeft}, {0, kEdgeRight}, {0, kEdgeTop}, {0, kEdgeBottom},
                                      {1, kEdgeLeft}, {1, kEdgeRight}, {1, kEdgeTop}, {1, kEdgeBottom},
                                      {4, kEdgeTop},  {4, kEdgeBottom}, {5, kEdgeTop}, {5, kEdgeBottom}};

// Per face: the cube corners at its top-left, top-right, bottom-left and bottom-right pixels.
const int kCorners[6][4] = {{7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7}, {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0}};

// Steps count pixels in a square face stored row by row; the caller multiplies by the channel
// count. The right edge at size 4 has start 3, along 4 and inward -1: pixels 3, 7, 11, 15, with 2,
// 6, 10, 14 one step in.
struct EdgeWalk
{
    int start;   // pixel index
    int along;   // step along the edge
    int inward;  // step into the face
};

// Forwards runs top to bottom or left to right. Backwards starts at the other end and flips along,
// while inward stays the same: at size 4 the bottom edge goes from 12 to 15, or from 15 to 12.
EdgeWalk MakeWalk(int edge, int size, bool backwards)
{
    const int last = size - 1;
    switch (edge)
    {
        case kEdgeLeft:
            return backwards ? EdgeWalk{last * size, -size, 1} : EdgeWalk{0, size, 1};
        case kEdgeRight:
            return backwards ? EdgeWalk{last * size + last, -size, -1} : EdgeWalk{last, size, -1};
        case kEdgeTop:
            return backwards ? EdgeWalk{last, -1, size} : EdgeWalk{0, 1, size};
        default:
            return backwards ? EdgeWalk{last * size + last, -1, -size} : EdgeWalk{last * size, 1, -size};
    }
}

// Straight segments that meet at 0.25 → 0.0625, 0.375 → 0.125, 0.75 → 0.5 and 1 → 1; for example
// 0.5 gives 0.125 + 0.125 = 0.25. Negative input becomes 0, and values above 1 follow a power
// curve instead of being clipped.
float CurveToLinear(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x < 0.25f)
        return x * 0.25f;
    if (x < 0.375f)
        return (x - 0.25f) * 0.5f + 0.0625f;
    if (x < 0.75f)
        return (x - 0.375f) + 0.125f;
    if (x < 1.0f)
        return (x - 0.75f) * 2.0f + 0.5f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

// Inverse of CurveToLinear for input from 0 up. Its breakpoints are that function's outputs, so
// the two must change together: 0.25 gives 0.125 + 0.375 = 0.5 again.
float CurveFromLinear(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x < 0.0625f)
        return x * 4.0f;
    if (x < 0.125f)
        return (x - 0.0625f) * 2.0f + 0.25f;
    if (x < 0.5f)
        return (x - 0.125f) + 0.375f;
    if (x < 1.0f)
        return (x - 0.5f) * 0.5f + 0.75f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 0.45454547f);
}
}  // namespace

// Works in place in two stages: first the corners, shared by three faces, then the remaining edge
// pixels, shared by two. At size 2 there are only corners. Width 0 leaves even the edge pixels as
// they are.
void FixupCubeEdges(float* faces[6], int size, int channels, int width)
{
    if (width == 0 || size < 1)
        return;
    // The single pixel of a face is all four of its corners at once, so the corner stage would
    // average it repeatedly; one mean over the six faces replaces both stages.
    if (size == 1)
    {
        for (int c = 0; c < channels; ++c)
        {
            float sum = 0.0f;
            for (int face = 0; face < 6; ++face)
                sum += faces[face][c];
            const float average = sum / 6.0f;
            for (int face = 0; face < 6; ++face)
                faces[face][c] = average;
        }
        return;
    }
    const int last = size - 1;
    // Same order as the columns of kCorners: top-left, top-right, bottom-left, bottom-right.
    const int cornerPixel[4] = {0, last, last * size, last * size + last};
    // Gather the three pixels of each cube corner, faces in order.
    float* cornerValues[8][3];
    // Each corner number occurs exactly three times in kCorners, on three different faces, so each
    // count ends at 3 and fills its row. A fourth occurrence would write past the row.
    int cornerCount[8] = {};
    for (int face = 0; face < 6; ++face)
        for (int k = 0; k < 4; ++k)
        {
            const int corner = kCorners[face][k];
            cornerValues[corner][cornerCount[corner]++] = faces[face] + cornerPixel[k] * channels;
        }
    for (int corner = 0; corner < 8; ++corner)
        for (int c = 0; c < channels; ++c)
        {
            const float average = (0.0f + cornerValues[corner][0][c] + cornerValues[corner][1][c] + cornerValues[corner][2][c]) *
                                  0.33333334f;
            for (int k = 0; k < 3; ++k)
                cornerValues[corner][k][c] = average;
        }

    // Half the face is the limit, which keeps the blends of opposite edges apart: at size 8 a
    // width of 10 becomes 4, so they cover columns 0 to 3 and 4 to 7. Depth 1 changes the edge
    // pixels alone.
    const int depth = std::min(width, size / 2);
    for (const EdgeNeighbour& entry : kEdgeOrder)
    {
        const EdgeNeighbour other = kNeighbours[entry.face][entry.edge];
        // Touching edges run in opposite directions when both are the same side, or pair left with
        // bottom or right with top. Face 0's top runs from cube corner 7 to 6 but face 2's right
        // edge from 6 to 7; 2 + 1 = 3, so the second walk is reversed.
        const bool backwards = entry.edge == other.edge || entry.edge + other.edge == 3;
        const EdgeWalk walk = MakeWalk(entry.edge, size, false);
        const EdgeWalk otherWalk = MakeWalk(other.edge, size, backwards);
        float* a = faces[entry.face];
        float* b = faces[other.face];
        // Both walks start one pixel in and take size - 2 steps, because the end pixels are
        // corners already averaged over three faces; a two-face average there would reopen the
        // seam to the third.
        int p = walk.start + walk.along;
        int q = otherWalk.start + otherWalk.along;
        for (int step = 0; step < size - 2; ++step, p += walk.along, q += otherWalk.along)
            for (int c = 0; c < channels; ++c)
            {
                const float e = a[p * channels + c];
                const float n = b[q * channels + c];
                const float average = (e + n) * 0.5f;
                a[p * channels + c] = average;
                b[q * channels + c] = average;
                for (int i = 1; i < depth; ++i)
                {
                    const double f = double(depth - i) / double(depth);
                    // Smoothstep weight that fades inwards: depth 4 gives about 0.84, 0.5 and 0.16
                    // for i = 1, 2, 3. With e = 0.8 and n = 0.4 the edge becomes 0.6, so pixels
                    // behind a drop by 0.2 times the weight and those behind b rise by as much.
                    // These steps stay off the other edges' pixels, so finished seams remain
                    // equal.
                    const float t = static_cast<float>((3.0 - 2.0 * f) * f * f);
                    a[(p + i * walk.inward) * channels + c] -= t * (e - average);
                    b[(q + i * otherWalk.inward) * channels + c] -= t * (n - average);
                }
            }
    }
}

// Width counts pixels on each mip level, so the same value reaches across a larger share of the
// smaller levels until the half-face limit applies.
void Cubemap::SmoothEdges(int width)
{
    if (GetSharedData() == nullptr)
        return;
    UnshareTextureData();
    if (!HasMipMap() || width == 0)
        return;
    const SharedTextureData* data = GetSharedData();
    const int baseSize = data->GetWidth();
    const TextureFormat format = data->GetFormat();
    const size_t pixels = static_cast<size_t>(baseSize) * baseSize;
    float* buffers[6] = {};
    for (float*& buffer : buffers)
    {
        // Sized for level 0 at four floats per pixel; smaller levels reuse the front of the same
        // buffers. A 64 × 64 face takes 4096 × 16 = 65536 bytes.
        buffer = static_cast<float*>(QORVA_MALLOC_ALIGNED(kMemDefault, pixels * 4 * sizeof(float), 16));
        if (buffer == nullptr)
        {
            ErrorStringObject("Unable to allocate enough memory to process 'Fixup Edge Seemless' operation", this);
            for (float* each : buffers)
                if (each != nullptr)
                    QORVA_FREE(kMemDefault, each);
            return;
        }
    }
    const int colorSpace = GetStoredColorSpace();
    for (int mip = 0; mip < data->GetMipCount(); ++mip)
    {
        const int size = std::max(baseSize >> mip, 1);
        ImageReference images[6];
        bool ok = true;
        for (int face = 0; face < 6 && ok; ++face)
            ok = GetWriteImageReference(&images[face], face, mip);
        if (!ok)
        {
            ErrorStringObject("Can't draw into cubemap", this);
            // Gives up this level only: the others are still smoothed, and the buffers are freed
            // after the loop.
            continue;
        }
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    ColorRGBAf color = GetImagePixel(images[face].GetImageData(), size, size, format, 1, x, y);
                    // Converting first makes the fix-up average linear values; the write-back must
                    // take the matching branch to undo it. Any other colour space is blended as
                    // stored.
                    if (colorSpace == 1)
                        color = GammaToLinearSpace(color);
                    else if (colorSpace == 2)
                        color = ColorRGBAf(CurveToLinear(color.r), CurveToLinear(color.g), CurveToLinear(color.b), color.a);
                    float* out = buffers[face] + (static_cast<size_t>(y) * size + x) * 4;
                    out[0] = color.r;
                    out[1] = color.g;
                    out[2] = color.b;
                    out[3] = color.a;
                }
        FixupCubeEdges(buffers, size, 4, width);
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    const float* in = buffers[face] + (static_cast<size_t>(y) * size + x) * 4;
                    ColorRGBAf color(in[0], in[1], in[2], in[3]);
                    if (colorSpace == 1)
                        color = LinearToGammaSpace(color);
                    else if (colorSpace == 2)
                        color = ColorRGBAf(CurveFromLinear(color.r), CurveFromLinear(color.g), CurveFromLinear(color.b), color.a);
                    SetImagePixel(images[face], x, y, 1, color);
                }
    }
    for (float* buffer : buffers)
        QORVA_FREE(kMemDefault, buffer);
}

// Describes all faces as one image: with an image size of 1000 bytes and six images, faceSize is
// 1000, imageCount 1 and dataSize 6000. The shared data block must exist, since the sizes come
// from it.
void Cubemap::UpdateFileTextureUploadInstruction(FileTextureUploadInstruction* instruction)
{
    const SharedTextureData* block = GetSharedData();
    instruction->faceSize = static_cast<uint64_t>(block->GetImageSize());
    instruction->imageCount = 1;
    instruction->dataSize = static_cast<uint64_t>(block->GetImageSize()) * static_cast<uint64_t>(block->GetImageCount());
    instruction->width = GetGPUWidth();
    instruction->height = GetGPUHeight();
    m_TextureSettings.m_WrapMode = 1;
    // Changed in a local copy and stored once; bits not named here keep the values they came with.
    uint32_t packed = instruction->packed;
    packed |= 1u << 25;
    packed &= ~((1u << 26) | (1u << UploadPackedWord::kNeedsScalingShift) | (1u << UploadPackedWord::kUploadUnscaledShift));
    instruction->packed = packed;
}
