// The GI textures of one system for the debug views: albedo and emission images, the output atlas
// blocks (irradiance, directionality) and the solver's input lighting, read back on the main thread.
#include "GI/Enlighten/EnlightenRuntimeManager.h"

#include "Foundation/Strings/StringFormat.h"
#include "Math/Color.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Textures/Texture2D.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Runs as a command on the solver's system. The argument block holds a pointer to the caller's
// vector, hence the extra dereference, and that vector must stay alive until the command has run.
void CopyInputLighting(Enlighten::CpuSystem& system, const void* argument)
{
    std::vector<float>* out = *static_cast<std::vector<float>* const*>(argument);
    *out = system.CopyInputLighting();
}
}  // namespace

// Gives the size of one system's image, which for a terrain means one chunk. Albedo and emission
// use the input texture size, irradiance and directionality the core's output size. Width and
// height are written only on success.
bool EnlightenRuntimeManager::GetDebugTextureSize(int kind, const Hash128& guid, int& width, int& height)
{
    if (kind == 0)
        kind = 3;
    Hash128 hash;
    RadiosityData* data = GetDataHash(guid, hash) ? m_Store.GetSystemData(hash) : nullptr;
    if (data == nullptr)
        return false;
    int32_t w = 0, h = 0;
    switch (kind)
    {
        case 1:
        case 2:
            if (data->radiosityCore == nullptr || (kind == 1 ? data->albedoTextureData : data->emissiveTextureData) == nullptr ||
                !data->GetInputTextureSize(w, h))
                return false;
            break;
        case 3:
        case 4:
            if (data->radiosityCore == nullptr)
                return false;
            w = data->radiosityCore->outputWidth;
            h = data->radiosityCore->outputHeight;
            break;
        case 7:
        {
            const int n = data->inputWorkspace != nullptr ? data->inputWorkspace->clusterCount : 0;
            if (n < 1)
                return false;
            // Lays the clusters out in a nearly square grid with room for all of them: 10 clusters
            // give a width of 3 and a height of 10 / 3 + 1 = 4, so 12 cells.
            w = std::max(1, (int)std::sqrt((double)n));
            h = (int)(n / w + 1);
            break;
        }
        default:
            return false;
    }
    width = w;
    height = h;
    return true;
}

// Serves albedo, emission and input lighting only; CreateDebugTexture reads the output kinds from
// the atlas instead. `count` is the capacity of `out` in texels, and an albedo or emission image
// that exceeds it is refused, not cut.
bool EnlightenRuntimeManager::GetDebugPixels(int kind, const Hash128& guid, ColorRGBA32* out, int count)
{
    Hash128 hash;
    RadiosityData* data = GetDataHash(guid, hash) ? m_Store.GetSystemData(hash) : nullptr;
    if (data == nullptr || out == nullptr || count <= 0)
        return false;
    if (kind == 1 || kind == 2)
    {
        int32_t w = 0, h = 0;
        const uint8_t* source = kind == 1 ? data->albedoTextureData : data->emissiveTextureData;
        if (source == nullptr || !data->GetInputTextureSize(w, h) || (int64_t)w * h > count)
            return false;
        memcpy(static_cast<void*>(out), source, (size_t)w * h * 4);
        return true;
    }
    if (kind == 7)
    {
        auto it = m_SystemsByGuid.find(guid);
        if (m_UpdateManager == nullptr || it == m_SystemsByGuid.end() || data->inputWorkspace == nullptr)
            return false;
        std::vector<float> samples;
        std::vector<float>* target = &samples;
        // The command carries the address of `samples`, a local, so the flush must come before the
        // vector is read or goes out of scope.
        m_UpdateManager->EnqueueSystemCall(ToGuid(guid), CopyInputLighting, &target, sizeof(target));
        m_UpdateManager->Flush();
        // Clearing first leaves grid cells without a sample at zero. Samples are six floats apart
        // and the first three become the colour: 12 floats fill two texels.
        memset(static_cast<void*>(out), 0, (size_t)count * sizeof(ColorRGBA32));
        for (size_t i = 0; i * 6 + 2 < samples.size() && (int)i < count; ++i)
            out[i].FromColorRGBAf(ColorRGBAf(samples[i * 6], samples[i * 6 + 1], samples[i * 6 + 2], 1.0f));
        return true;
    }
    return false;
}

// Builds the image by one of three routes: output kinds are one block read from the atlas, other
// kinds of a terrain are assembled chunk by chunk, and the rest is a single system's pixels. A
// system the scene mapping does not know gives null for every kind.
Texture2D* EnlightenRuntimeManager::CreateDebugTexture(int kind, const Hash128& guid)
{
    if (kind == 0)
        kind = 3;
    int w = 0, h = 0;
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr || !GetDebugTextureSize(kind, guid, w, h))
        return nullptr;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenSystemInformation* s = mapping.GetSystem(guid);
    if (s == nullptr)
        return nullptr;
    std::vector<ColorRGBA32> pixels;
    int32_t nx = 0, ny = 0;
    const bool terrain = mapping.GetTerrainChunkCounts(nx, ny, guid) && nx > 0 && ny > 0;
    if (kind == 3 || kind == 4)
    {
        // Kind 3 is output 0's texture, kind 4 output 1's (not the directionality slot).
        Texture2D* atlas = GetSystemOutputTexture(s->radiositySystemHash, kind == 3 ? 0 : 1);
        if (atlas == nullptr)
            return nullptr;
        if (terrain)
        {
            // Neighbouring chunks share their edge texels in the atlas, so the block is smaller
            // than the sum of its chunks: four chunks of 33 texels span 32 * 4 + 1 = 129.
            w = (w - 1) * nx + 1;
            h = (h - 1) * ny + 1;
        }
        pixels.resize((size_t)w * h);
        if (!atlas->GetPixels(s->atlasOffsetX, s->atlasOffsetY, w, h, 0, pixels.data()))
            return nullptr;
    }
    else if (terrain)
    {
        // Input images share no edges, so chunk sizes simply multiply: 32 x 32 texels in 4 x 2
        // chunks make 128 x 64.
        const int cw = w, ch = h;
        w = cw * nx;
        h = ch * ny;
        pixels.assign((size_t)w * h, ColorRGBA32());
        std::vector<ColorRGBA32> scratch((size_t)cw * ch);
        // The given system is taken as the terrain's first chunk, with the others following it
        // directly in m_Systems. One chunk that cannot be read abandons the whole image.
        const int32_t first = mapping.GetSystemIndex(guid);
        for (int k = 0; k < nx * ny; ++k)
        {
            if (first < 0 || (size_t)(first + k) >= mapping.m_Systems.size())
                return nullptr;
            const Hash128 chunk = mapping.m_Systems[(size_t)(first + k)].inputSystemHash;
            const EnlightenRendererInformation* owner = mapping.GetRendererOfSystem(first + k);
            Vector4f st;
            if (owner == nullptr || !GetDebugPixels(kind, chunk, scratch.data(), (int)scratch.size()) ||
                !mapping.GetTerrainChunkUVST(st, owner->renderer.GetInstanceID(), chunk) || st.x == 0.0f || st.y == 0.0f)
                return nullptr;
            // Offset divided by scale gives the chunk's cell, which is why a zero scale is refused
            // above. A scale of 0.25 and an offset of 0.5 give column 2; adding 0.5 before the
            // floor rounds to nearest, so 1.999 also gives 2.
            const int column = (int)std::floor(st.z / st.x + 0.5f), row = (int)std::floor(st.w / st.y + 0.5f);
            for (int line = 0; line < ch; ++line)
                if (column >= 0 && column < nx && row >= 0 && row < ny)
                    memcpy(static_cast<void*>(&pixels[(size_t)(row * ch + line) * w + column * cw]), &scratch[(size_t)line * cw], (size_t)cw * 4);
        }
    }
    else
    {
        pixels.resize((size_t)w * h);
        if (!GetDebugPixels(kind, guid, pixels.data(), (int)pixels.size()))
            return nullptr;
    }
    // By now w and h cover the whole terrain where there is one, matching the number of pixels
    // uploaded below.
    Texture2D* texture = CreateGITexture(w, h, kind, Format("Qorva GI textype:%d (%dx%d)", kind, w, h).c_str());
    if (texture == nullptr)
        return nullptr;
    texture->SetPixels32(0, pixels.data(), (int)pixels.size());
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}
