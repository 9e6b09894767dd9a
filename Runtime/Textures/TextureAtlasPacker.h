#pragma once
#include <iterator>   // DynamicArray.h uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Math/Rect.h"
#include "GfxDevice/Formats/Image.h"  // texture formats and image sizes
#include <cstdint>

// A node of the guillotine tree of free rectangles in atlas pixels.
class AtlasNode
{
public:
    enum EdgeBits
    {
        kEdgeLeft = 1,
        kEdgeRight = 2,
        kEdgeBottom = 4,
        kEdgeTop = 8
    };

    AtlasNode* child0 = nullptr;
    AtlasNode* child1 = nullptr;
    RectT<float> rect;
    bool used = false;
    unsigned edges = 0;

    AtlasNode() = default;
    AtlasNode(float x, float y, float width, float height, unsigned edgeBits) : rect(x, y, width, height), edges(edgeBits) {}
    ~AtlasNode();
    AtlasNode(const AtlasNode&) = delete;
    AtlasNode& operator=(const AtlasNode&) = delete;

    // The leaf that now holds a width × height image (padded), or null. With scaleToFit the size is
    // scaled down to fit a node that spans the atlas, and the caller sees the scaled size.
    AtlasNode* Insert(float& width, float& height, float padX, float padY, bool alignToBlocks, bool scaleToFit);
};

// What the packer needs to know of one texture.
struct AtlasTextureInfo
{
    int width = 0;            // data size
    int height = 0;
    int format = -1;          // format of the image data, else the stored format (−1: unset)
    bool hasMipMap = false;
};

// What the device supports, for the choice of the atlas format.
struct AtlasDeviceSupport
{
    bool format2 = false;     // 16-bit formats
    bool format13 = false;
};

// The packed layout: atlas size and format, and per texture its final (possibly shrunk) size, its
// place in atlas pixels and its rectangle in normalised atlas coordinates.
struct AtlasLayout
{
    int width = 0;
    int height = 0;
    int format = 5;
    int dxtMode = 0;           // 0 none, 1 DXT1 atlas, 2 DXT5 atlas
    bool mipMaps = false;
    dynamic_array<int> order{ kMemDefault };            // packing and copying order
    dynamic_array<RectInt> sizes{ kMemDefault };       // x, y: position of the leaf; width, height: final size
    dynamic_array<RectT<float>> leafRects{ kMemDefault };   // the leaves (padding included)
    dynamic_array<RectT<float>> rects{ kMemDefault };  // normalised rectangles
};

// Chooses the atlas size, packs the textures into a guillotine tree (growing the atlas, then
// shrinking the textures by 3/4 when the maximum does not hold them) and picks the atlas format.
// False when a hundredth shrinking would be needed.
bool LayoutTextureAtlas(const AtlasTextureInfo* textures, int count, int maximumSize, int spacing, bool forceMipMaps,
                        const AtlasDeviceSupport& support, AtlasLayout& layout);

// One texture's compressed blocks for CopyAtlasBlocks: every mip level back to back.
struct AtlasBlockSource
{
    const uint8_t* data = nullptr;   // null: the texture keeps no image data
    int format = 10;                 // 10 DXT1 or 12 DXT5
    int mipCount = 1;
    const char* name = "";
};

// Copies the textures' blocks into a DXT atlas laid out by LayoutTextureAtlas (dxtMode 1 or 2), every
// mip level the two share while the places stay on block boundaries. A DXT1 texture in a DXT5 atlas
// gets opaque alpha blocks. Blocks that would fall outside an atlas level are not written.
void CopyAtlasBlocks(const AtlasLayout& layout, uint8_t* atlasData, int atlasMipCount, const AtlasBlockSource* sources);

// The next power of two of v (v itself for a power of two, 0 for 0).
uint32_t NextAtlasPowerOfTwo(uint32_t v);
