/*
 * Builds one atlas texture out of many. PackTextureAtlasSimple folds null and repeated entries
 * away, BuildTextureAtlas asks LayoutTextureAtlas for a size, format and places, and the pixels
 * then take one of two routes: CopyAtlasPixels blits and may rescale, while CopyAtlasBlocks moves
 * compressed blocks unchanged. FinishAtlasTexture comes last, because it rebuilds mips from the
 * copied pixels and then hands the atlas to AwakeFromLoad.
 */
#include "Textures/TextureAtlas.h"

#include "Foundation/Log/Log.h"
#include "Textures/TextureAtlasPacker.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The plain copy: each texture's mips blitted (scaled where its place is smaller) into the atlas.
void CopyAtlasPixels(Texture2D& atlas, const AtlasLayout& layout, Texture2D** textures, int spacing)
{
    Image temporary;
    for (int index : layout.order)
    {
        Texture2D& texture = *textures[index];
        const RectT<float>& leaf = layout.leafRects[index];
        int w = layout.sizes[index].width;
        int h = layout.sizes[index].height;
        int x = static_cast<int>(leaf.x);
        int y = static_cast<int>(leaf.y);
        // The image gets its leaf less the padding, at least one pixel and at most its final size.
        // A leaf 66 wide with spacing 2 gives a 64-wide image its full 64; a narrower leaf makes
        // the blit scale it down.
        int dw = std::min(w, std::max(static_cast<int>(leaf.width) - spacing, 1));
        int dh = std::min(h, std::max(static_cast<int>(leaf.height) - spacing, 1));
        const int levels = std::min(atlas.CountDataMipmaps(), texture.CountDataMipmaps());
        for (int mip = 0; mip < levels; ++mip)
        {
            ImageReference target;
            // Repeated halving takes a thin image to 0 at the small levels, and those levels are
            // skipped.
            if (atlas.GetWriteImageReference(&target, 0, mip) && dw > 0 && dh > 0)
            {
                ImageReference place = target.ClipImage(x, y, dw, dh);
                ImageReference source;
                // If the texture gives no image reference for this level, its pixels are extracted
                // as RGBA32 at the level's size instead.
                if (!texture.GetWriteImageReference(&source, 0, mip))
                {
                    temporary.SetSizeAndFormat(w, h, kTexFormatRGBA32);
                    texture.ExtractImage(&temporary);
                    source = temporary;
                }
                const bool sameSize = dw == source.GetWidth() && dh == source.GetHeight();
                BlitImage(place, source, sameSize ? ImageReference::kBlitCopy : ImageReference::kBlitBilinear);
            }
            // The place follows the atlas level down by whole-number halving, so an odd position
            // rounds down: x 33 becomes 16.
            x /= 2;
            y /= 2;
            dw /= 2;
            dh /= 2;
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
    }
}
}  // namespace

// The textures must be non-null, and outRects needs room for count entries. outRects is filled
// once the layout succeeds, so it already holds the places if InitTexture then fails.
bool BuildTextureAtlas(Texture2D* atlas, int maximumSize, int count, Texture2D** textures, RectT<float>* outRects,
                       int spacing, int forceMipmaps)
{
    std::vector<AtlasTextureInfo> infos(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const SharedTextureData* data = textures[i]->GetSharedData();
        infos[i].width = textures[i]->GetDataWidth();
        infos[i].height = textures[i]->GetDataHeight();
        infos[i].format = data ? data->GetFormat() : textures[i]->GetDataFormat();
        infos[i].hasMipMap = textures[i]->HasMipMap();
    }
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    AtlasDeviceSupport support;
    support.format2 = caps.supportsTextureFormat[kTexFormatARGB4444];
    support.format13 = caps.supportsTextureFormat[kTexFormatRGBA4444];
    AtlasLayout layout;
    if (!LayoutTextureAtlas(infos.data(), count, maximumSize, spacing, forceMipmaps != 0, support, layout))
        return false;
    for (int i = 0; i < count; ++i)
        outRects[i] = layout.rects[i];
    if (!atlas->InitTexture(layout.width, layout.height, layout.format, layout.mipMaps ? Texture2D::kMipmapMask : 0, 1,
                            -1, 0))
    {
        ErrorString("Unable to init atlas texture");
        return false;
    }
    atlas->UnshareTextureData();
    SharedTextureData& atlasData = *atlas->GetSharedData();
    // Neither copy writes the padding, the gaps between leaves or the levels a texture lacks, so
    // they keep these zeros.
    std::memset(atlasData.GetData(), 0, static_cast<size_t>(atlasData.GetImageSize()));
    // Mode 0 means the images were resized or their formats or mips do not suit a block copy, so
    // they go through the blitter.
    if (layout.dxtMode == 0)
    {
        CopyAtlasPixels(*atlas, layout, textures, spacing);
        return true;
    }
    std::vector<AtlasBlockSource> sources(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const SharedTextureData* data = textures[i]->GetSharedData();
        // A null pointer makes CopyAtlasBlocks log an error and skip that texture; the build still
        // returns true.
        sources[i].data = data && data->HasData() ? data->GetData() : nullptr;
        sources[i].format = textures[i]->GetTextureFormat();
        sources[i].mipCount = textures[i]->GetMipmapCount();
        sources[i].name = textures[i]->GetName();
    }
    CopyAtlasBlocks(layout, atlasData.GetData(), atlas->GetMipmapCount(), sources.data());
    return true;
}

void FinishAtlasTexture(Texture2D* atlas, bool markNoLongerReadable)
{
    // A compressed atlas keeps the levels that CopyAtlasBlocks wrote, as they are not rebuilt
    // here.
    if (!IsCompressedTextureFormat(atlas->GetTextureFormat()))
        atlas->RebuildMipMap();
    // The flags are set before AwakeFromLoad so that it runs with them in place.
    if (markNoLongerReadable)
    {
        atlas->SetIsReadable(false);
        atlas->SetIsUnreloadable(false);
    }
    atlas->AwakeFromLoad(kDefaultAwakeFromLoad);
}

bool PackTextureAtlasSimple(Texture2D* atlas, int atlasMaximumSize, int textureCount, Texture2D** textures,
                            RectT<float>* outRects, int spacing, bool upload, bool markNoLongerReadable)
{
    const int maximum = std::min(atlasMaximumSize, GetGraphicsCapabilities().maxTextureSize);
    // A script's padding is held to 0..the atlas size: a negative one overlapped the textures, and
    // the copy's leaf size less the padding overflowed at the int range's ends.
    spacing = std::clamp(spacing, 0, std::max(maximum, 0));
    std::vector<Texture2D*> distinct;
    // Maps each input to its entry in distinct, with -1 for null. Inputs A, null, B, A give
    // distinct A, B and indices 0, -1, 1, 0.
    std::vector<int> indices(static_cast<size_t>(std::max(textureCount, 0)), -1);
    for (int i = 0; i < textureCount; ++i)
    {
        if (textures[i] == nullptr)
        {
            outRects[i] = RectT<float>(0, 0, 0, 0);
            continue;
        }
        const auto found = std::find(distinct.begin(), distinct.end(), textures[i]);
        // For a new texture, found is the end, so the index equals the current size, which is the
        // slot push_back fills next.
        indices[i] = static_cast<int>(found - distinct.begin());
        if (found == distinct.end())
            distinct.push_back(textures[i]);
    }
    // With no usable texture the atlas is not rebuilt, yet the call succeeds and still finishes
    // the atlas if upload is set.
    if (!distinct.empty())
    {
        std::vector<RectT<float> > rects(distinct.size(), RectT<float>(0, 0, 0, 0));
        if (!BuildTextureAtlas(atlas, maximum, static_cast<int>(distinct.size()), distinct.data(), rects.data(), spacing,
                               0))
            return false;
        for (int i = 0; i < textureCount; ++i)
            if (indices[i] >= 0)
                outRects[i] = rects[indices[i]];
    }
    if (upload)
        FinishAtlasTexture(atlas, markNoLongerReadable);
    return true;
}
