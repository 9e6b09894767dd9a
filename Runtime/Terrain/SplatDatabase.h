#pragma once
// A terrain's texture layers: each layer's textures and tiling, and the weight-map textures that
// blend them (texture i weighs layers 4i .. 4i + 3 in its four channels).

#include "Foundation/Memory/StlAllocator.h"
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

class SplatDatabase
{
public:
    template<class T>
    using Array = std::vector<T, stl_allocator<T, kMemTerrain> >;

    Array<SplatPrototype>& GetSplatPrototypes() { return m_Splats; }
    const Array<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    Array<PPtr<Texture2D> >& GetAlphaTextures() { return m_AlphaTextures; }
    const Array<PPtr<Texture2D> >& GetAlphaTextures() const { return m_AlphaTextures; }
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    void SetMaterialRequiresMetallic(bool value) { m_MaterialRequiresMetallic = value; }
    void SetMaterialRequiresSmoothness(bool value) { m_MaterialRequiresSmoothness = value; }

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
    Array<SplatPrototype> m_Splats;
    Array<PPtr<Texture2D> > m_AlphaTextures;
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    int m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
};
