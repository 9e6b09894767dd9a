#pragma once
// A terrain's texture layers: each layer's textures and tiling, the weight-map textures that
// blend them (texture i weighs layers 4i .. 4i + 3 in its four channels), and the two base maps
// blended from them on the CPU for far patches (colour, and specular-metallic).

#include "Foundation/Memory/StlAllocator.h"
#include "Math/Color.h"
#include "Math/Vector2.h"
#include "Math/Vector4.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferPPtr.h"
#include "Textures/Texture2D.h"

#include <vector>

struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize = Vector2f(15.0f, 15.0f);
    Vector2f tileOffset = Vector2f(0.0f, 0.0f);
    Vector4f specularMetallic = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    float smoothness = 0.0f;

    static const char* GetTypeString() { return "SplatPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(normalMap, "normalMap");
        transfer.Transfer(tileSize, "tileSize");
        transfer.Transfer(tileOffset, "tileOffset");
        transfer.Transfer(specularMetallic, "specularMetallic");
        transfer.Transfer(smoothness, "smoothness");
    }
};

class Heightmap;
class Object;

class SplatDatabase
{
public:
    template<class T>
    using Array = std::vector<T, stl_allocator<T, kMemTerrain> >;

    // owner: the asset named by every message; heightmap: the terrain's size for the tiling.
    explicit SplatDatabase(Object* owner = nullptr, const Heightmap* heightmap = nullptr);
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    Array<SplatPrototype>& GetSplatPrototypes() { return m_Splats; }
    const Array<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    Array<PPtr<Texture2D> >& GetAlphaTextures() { return m_AlphaTextures; }
    const Array<PPtr<Texture2D> >& GetAlphaTextures() const { return m_AlphaTextures; }
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    int GetColorSpace() const { return m_ColorSpace; }
    bool GetMaterialRequiresMetallic() const { return m_MaterialRequiresMetallic; }
    bool GetMaterialRequiresSmoothness() const { return m_MaterialRequiresSmoothness; }
    void SetMaterialRequiresMetallic(bool value);
    void SetMaterialRequiresSmoothness(bool value);
    bool IsBasemapDirty() const { return m_BaseMapDirty; }
    void SetBasemapDirty(bool dirty) { m_BaseMapDirty = dirty; }

    void AwakeFromLoadThreaded();
    void AwakeFromLoad();
    // Makes a weight-map texture for every needed index that does not name a live one.
    void EnsureAlphaTextures();
    void SetSplatPrototypes(const SplatPrototype* layers, size_t count);
    void SetAlphamapResolution(int resolution);
    void SetBaseMapResolution(int resolution);
    // Blocks of weights, layer-interleaved: value (texel * layers) + layer, texels in row order.
    void GetAlphamaps(int x, int y, int width, int height, float* weights) const;
    void SetAlphamaps(int x, int y, int width, int height, const float* weights);
    Texture2D* GetAlphaTexture(int index) const;
    Texture2D* GetBasemap();
    Texture2D* GetSpecularMetallicBasemap() const;
    void RecalculateBasemapIfDirty();
    // Builds both base maps on the CPU; on the loading thread only when every texture is loaded,
    // and without giving the maps instance ids.
    void RecalculateBasemap(bool loadingThread);
    // Every layer's weight bytes: R x R texels, each with one byte per layer.
    void GetAlphamapWeights(std::vector<uint8_t>& weights);
    void Cleanup();

        static const char* GetTypeString() { return "SplatDatabase"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Splats, "m_Splats");
        transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
        transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
        transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
        transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
        transfer.Align();
    }

private:
    // number: the weight maps before it (its name "SplatAlpha <number>").
    Texture2D* CreateAlphaTexture(const ColorRGBAf& color, size_t number);
    bool AreTexturesLoaded() const;
    void GetAlphamapWeights(std::vector<uint8_t>& weights, bool noLoading);
    bool PrepareBaseMap(Texture2D*& map, int side);
    void FinishBaseMap(Texture2D& map);

    Object* m_Owner;
    const Heightmap* m_Heightmap;
    Texture2D* m_BaseMap = nullptr;
    Texture2D* m_SpecularMetallicBaseMap = nullptr;
    bool m_BaseMapDirty = true;
    Array<SplatPrototype> m_Splats;
    Array<PPtr<Texture2D> > m_AlphaTextures;
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    int m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
};
