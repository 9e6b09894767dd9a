/*
 * Decides where each texture goes in an atlas and copies compressed blocks there.
 * LayoutTextureAtlas guesses a size from the total area, then inserts the images, largest first,
 * into a fresh AtlasNode tree; on a failure it grows the atlas or shrinks the images and starts
 * again. The resulting AtlasLayout is what CopyAtlasBlocks reads, so the layout must come first,
 * and its dxtMode must be 1 or 2 for the block copy. Block alignment ties the two together: cuts
 * fall on multiples of four pixels while the layout is still compressed.
 */
#include "Textures/TextureAtlasPacker.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

AtlasNode::~AtlasNode()
{
    // Each node owns its two children, so deleting them here frees the whole subtree, and leaf
    // pointers returned by Insert die with the root.
    delete child0;
    delete child1;
}

AtlasNode* AtlasNode::Insert(float& width, float& height, float padX, float padY, bool alignToBlocks, bool scaleToFit)
{
    // The tree is walked without recursion: a node with children tries child0's subtree, then
    // child1's (with the padding that node was given); a leaf that splits goes on at its child0.
    struct Pending
    {
        AtlasNode* node;
        float padX, padY;
    };
    dynamic_array<Pending> pending(kMemTempAlloc);
    AtlasNode* node = this;
    for (;;)
    {
        if (node->child0 != nullptr)
        {
            // child1 waits with the padding as it stands here, because the leaf tests below may
            // change padX and padY while child0's subtree is searched. The last one pushed is
            // tried first, so the search stays close to the current branch.
            pending.push_back(Pending{ node->child1, padX, padY });
            node = node->child0;
            continue;
        }
        if (!node->used)
        {
            const RectT<float>& r = node->rect;
            if (scaleToFit)
            {
                float sx = 1.0f, sy = 1.0f;
                if ((node->edges & kEdgeLeft) && (node->edges & kEdgeRight) && width > r.width)
                    sx = r.width / width;
                if ((node->edges & kEdgeBottom) && (node->edges & kEdgeTop) && height > r.height)
                    sy = r.height / height;
                // One factor serves both sides, which keeps the image's proportions. An image of
                // 200 x 100 in a spanning node of 100 x 100 gets scale 0.5 and becomes 100 x 50.
                float scale = std::min(sx, sy);
                width *= scale;
                height *= scale;
            }
            // The half pixel of tolerance keeps float rounding from rejecting an image that fits
            // exactly.
            bool tooWide = width > r.width - padX + 0.5f;
            bool tooTall = height > r.height - padY + 0.5f;
            if (tooWide && (node->edges & kEdgeRight) && r.width >= width)
            {
                tooWide = false;
                padX = r.width - width;
            }
            if (tooTall && (node->edges & kEdgeTop) && r.height >= height)
            {
                tooTall = false;
                padY = r.height - height;
            }
            if (!tooWide && !tooTall)
            {
                float dw = r.width - width, dh = r.height - height;
                // A leaf is taken whole when the slack on both sides is at most twice the padding,
                // or under one block when aligned. With padding 2, a 68 x 68 leaf is taken for a
                // 64 x 64 image, since the slack of 4 equals the limit. The tiny constant stands
                // in for the limit when the padding is 0.
                if ((dw <= std::max(2.0f * padX, 0.00001f) && dh <= std::max(2.0f * padY, 0.00001f)) ||
                    (alignToBlocks && dw < 4.0f && dh < 4.0f))
                {
                    node->used = true;
                    return node;
                }
                // Rounds a cut up to a multiple of four, 66 becoming 68, so that leaves start on
                // block boundaries; CopyAtlasBlocks divides positions by 4 and relies on this.
                auto align = [alignToBlocks](float c) { return alignToBlocks ? float((int(c) + 3) & ~3) : c; };
                // The cut goes across the side with more slack, leaving the larger free piece in
                // child1. For a 64 x 64 image with padding 2 in an unaligned 256 x 256 node, the
                // first cut makes a 256 x 66 strip, the second a 66 x 66 piece, and that one is
                // taken.
                if (dw > dh)
                {
                    float c = align(padX + width);
                    node->child0 = new AtlasNode(r.x, r.y, c, r.height, node->edges & (kEdgeLeft | kEdgeBottom | kEdgeTop));
                    node->child1 = new AtlasNode(r.x + c, r.y, r.width - c, r.height, node->edges & (kEdgeRight | kEdgeBottom | kEdgeTop));
                }
                else
                {
                    float c = align(padY + height);
                    node->child0 = new AtlasNode(r.x, r.y, r.width, c, node->edges & (kEdgeLeft | kEdgeRight | kEdgeBottom));
                    node->child1 = new AtlasNode(r.x, r.y + c, r.width, r.height - c, node->edges & (kEdgeLeft | kEdgeRight | kEdgeTop));
                }
                node = node->child0;
                continue;
            }
        }
        // No free leaf is left to try, so the image does not fit in this tree.
        if (pending.empty())
            return nullptr;
        node = pending.back().node;
        padX = pending.back().padX;
        padY = pending.back().padY;
        pending.pop_back();
    }
}

uint32_t NextAtlasPowerOfTwo(uint32_t v)
{
    // Copies the highest set bit into every lower bit, then adds one. For 100, 99 spreads to 127
    // and gives 128; taking one off first keeps 64 at 64. Zero wraps to all ones and back to 0,
    // which is why callers raise the result to at least 1.
    v -= 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

bool LayoutTextureAtlas(const AtlasTextureInfo* textures, int n, int maximum, int spacing, bool forceMipMaps,
                        const AtlasDeviceSupport& support, AtlasLayout& layout)
{
    maximum = std::max(maximum, 8);
    layout.sizes.clear();
    layout.rects.clear();
    layout.leafRects.clear();
    layout.order.clear();
    // With no textures the lists are left empty and the other layout fields keep their earlier
    // values.
    if (n <= 0)
        return true;

    int dxtMode = 1;
    bool all16 = true, anyMipmapped = false, anyPlain = false;
    for (int i = 0; i < n; ++i)
    {
        const AtlasTextureInfo& t = textures[i];
        int w = std::max(t.width, 0), h = std::max(t.height, 0);
        // Each side is halved on its own until it fits, so proportions can change: with a maximum
        // of 1024, 3000 x 800 becomes 750 x 800. Compressed blocks cannot be rescaled by copying,
        // hence mode 0.
        while (w > maximum && w > 4)
        {
            w /= 2;
            dxtMode = 0;
        }
        while (h > maximum && h > 4)
        {
            h /= 2;
            dxtMode = 0;
        }
        layout.sizes.push_back(RectInt(0, 0, w, h));
        int format = t.format == -1 ? 5 : t.format;
        if (t.format == -1 || (format != 2 && format != 13))
            all16 = false;
        if (format == 10 || format == 12)
        {
            // One format 12 texture lifts the atlas to mode 2, but mode 0 is final: no later
            // texture brings block copying back.
            if (dxtMode == 1 && format == 12)
                dxtMode = 2;
        }
        else
            dxtMode = 0;
        (t.hasMipMap ? anyMipmapped : anyPlain) = true;
    }
    // Compressed atlases get no mip rebuild, so a texture without mips would leave holes in the
    // smaller levels beside ones that have them.
    if (anyMipmapped && anyPlain)
        dxtMode = 0;

    for (int i = 0; i < n; ++i)
        layout.order.push_back(i);
    // Large images go first, while big free rectangles remain. The 64-bit product avoids overflow,
    // and images of equal area may come in either order.
    std::sort(layout.order.begin(), layout.order.end(), [&layout](int a, int b) {
        return int64_t(layout.sizes[a].width) * layout.sizes[a].height > int64_t(layout.sizes[b].width) * layout.sizes[b].height;
    });

    int64_t total = 0;
    for (const RectInt& s : layout.sizes)
        total += int64_t(s.width) * s.height;
    // A list of empty textures still gets a smallest atlas rather than a zero-sized one.
    uint32_t side = std::max<uint32_t>(NextAtlasPowerOfTwo(uint32_t(std::sqrt(double(total)))), 1u);
    // The first guess ignores padding. Three 64 x 64 images total 12288 pixels, whose root of 110
    // rounds up to 128, and 12288 / 128 = 96 gives a height of 128 as well. With spacing 2 the
    // second image does not fit there, so the height doubles and 128 x 256 holds all three.
    int W = int(std::min<uint32_t>(side, uint32_t(maximum)));
    int H = int(std::min<uint32_t>(std::max<uint32_t>(NextAtlasPowerOfTwo(uint32_t(total / W)), 1u), uint32_t(maximum)));

    dynamic_array<AtlasNode*> leaves(size_t(n), nullptr, kMemDefault);
    int shrinks = 0;
    for (;;)
    {
        // A fresh tree for each attempt, since a failed one still holds the images placed so far.
        AtlasNode root(0.0f, 0.0f, float(W), float(H), 0);
        bool packed = true;
        for (int index : layout.order)
        {
            float w = float(layout.sizes[index].width), h = float(layout.sizes[index].height);
            leaves[index] = root.Insert(w, h, float(spacing), float(spacing), dxtMode != 0, false);
            if (leaves[index] == nullptr)
            {
                packed = false;
                break;
            }
        }
        if (packed)
        {
            // The places are copied out before the break, because the leaves belong to root and
            // are freed when this pass ends.
            layout.leafRects.resize_initialized(size_t(n));
            for (int i = 0; i < n; ++i)
            {
                layout.leafRects[i] = leaves[i]->rect;
                layout.sizes[i].x = int(leaves[i]->rect.x);
                layout.sizes[i].y = int(leaves[i]->rect.y);
            }
            break;
        }
        // At full size the images give way instead: 100 x 60 becomes 75 x 45, while images with a
        // side of 4 or less stay as they are. Up to 99 shrinks are tried. Mode 0 also switches
        // block alignment off for the next attempts.
        if (W == maximum && H == maximum)
        {
            if (shrinks + 1 >= 100)
                return false;
            for (RectInt& s : layout.sizes)
                if (s.width > 4 && s.height > 4)
                {
                    s.width = 3 * s.width / 4;
                    s.height = 3 * s.height / 4;
                }
            dxtMode = 0;
            ++shrinks;
        }
        else if (W == maximum)
            H = std::min(H * 2, maximum);
        else if (H == maximum)
            W = std::min(W * 2, maximum);
        else if (W < H)
            W = std::min(W * 2, maximum);
        else
            H = std::min(H * 2, maximum);
    }

    layout.width = W;
    layout.height = H;
    layout.rects.resize_initialized(size_t(n));
    for (int i = 0; i < n; ++i)
    {
        float x = layout.leafRects[i].x, y = layout.leafRects[i].y;
        float w = float(layout.sizes[i].width), h = float(layout.sizes[i].height);
        float fx = x / float(W), fy = y / float(H);
        // The rectangle covers the image without its padding. In an atlas 256 wide, a 64-wide
        // image at x 66 starts at 66 / 256 and has a width of 0.25.
        layout.rects[i] = RectT<float>(fx, fy, (x + w) / float(W) - fx, (y + h) / float(H) - fy);
    }

    layout.dxtMode = dxtMode;
    // The format follows the final mode, after any shrinking. A 16-bit atlas needs every texture
    // to be 16-bit and a device that supports one of the two formats; otherwise it falls back to
    // 5.
    if (dxtMode == 1)
        layout.format = 10;
    else if (dxtMode == 2)
        layout.format = 12;
    else if (all16)
        layout.format = support.format2 ? 2 : (support.format13 ? 13 : 5);
    else
        layout.format = 5;
    layout.mipMaps = anyMipmapped || forceMipMaps;
    return true;
}

void CopyAtlasBlocks(const AtlasLayout& layout, uint8_t* atlasData, int atlasMipCount, const AtlasBlockSource* sources)
{
    const int atlasFormat = layout.format;
    const size_t atlasBlock = atlasFormat == 10 ? 8 : 16;
    for (int index : layout.order)
    {
        const AtlasBlockSource& src = sources[index];
        if (src.data == nullptr)
        {
            ErrorString(Format("Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled in the texture importer advanced settings\n", src.name));
            continue;
        }
        const size_t srcBlock = src.format == 10 ? 8 : 16;
        const bool expand = src.format == 10 && atlasFormat == 12;
        // Blocks are copied as they are, so a format other than the atlas's is skipped, apart from
        // widening format 10 to 12.
        if (src.format != atlasFormat && !expand)
            continue;
        const RectT<float>& leaf = layout.leafRects[index];
        int w = layout.sizes[index].width, h = layout.sizes[index].height;
        int x = int(leaf.x), y = int(leaf.y), lw = int(leaf.width), lh = int(leaf.height);
        int wm = layout.width, hm = layout.height;
        uint8_t* atlasLevel = atlasData;
        const uint8_t* srcLevel = src.data;
        const int levels = std::min(atlasMipCount, src.mipCount);
        for (int m = 0; m < levels; ++m)
        {
            const int atlasBlocksX = wm / 4, atlasBlocksY = hm / 4;
            // Partial blocks count as whole ones, so a width of 10 takes 3 blocks. The count is
            // then cut to the columns left in the atlas, while the source pitch below keeps the
            // full width so that rows stay in step.
            const int blocksX = std::min((w + 3) / 4, atlasBlocksX - x / 4);
            const int blocksY = std::min((h + 3) / 4, atlasBlocksY - y / 4);
            const int srcPitchBlocks = (w + 3) / 4;
            for (int by = 0; by < blocksY; ++by)
            {
                uint8_t* dst = atlasLevel + (size_t(y / 4 + by) * atlasBlocksX + size_t(x / 4)) * atlasBlock;
                const uint8_t* row = srcLevel + size_t(by) * srcPitchBlocks * srcBlock;
                if (!expand)
                    std::memcpy(dst, row, size_t(std::max(blocksX, 0)) * srcBlock);
                else
                    for (int bx = 0; bx < blocksX; ++bx)
                    {
                        // A DXT5 block is 8 bytes of alpha followed by 8 of colour. All ones in
                        // the alpha half decode to full opacity, and the DXT1 block fills the
                        // colour half.
                        std::memset(dst + bx * 16, 0xFF, 8);
                        std::memcpy(dst + bx * 16 + 8, row + bx * 8, 8);
                    }
            }
            // Both pointers step over the level just handled, so this must happen before the sizes
            // are halved.
            srcLevel += CalculateImageSize(w, h, src.format);
            atlasLevel += CalculateImageSize(wm, hm, atlasFormat);
            x /= 2;
            y /= 2;
            lw /= 2;
            lh /= 2;
            // Sizes stop at 4 because even the smallest level takes up a whole block.
            wm = std::max(wm / 2, 4);
            hm = std::max(hm / 2, 4);
            w = std::max(w / 2, 4);
            h = std::max(h / 2, 4);
            // Blocks can be placed only on multiples of four. A 64 x 64 leaf at x 64, y 0 gets
            // five levels, with x going 64, 32, 16, 8, 4, and stops at 2; one at x 68 gets just
            // the first, since 34 is off the grid.
            if (x % 4 != 0 || y % 4 != 0 || lw < 4 || lh < 4)
                break;
        }
    }
}
