#pragma once
// The materials a terrain's patches are drawn with: near, one splat pass per weight-map texture
// (four layers each; pass 0 with the first-pass shader, later passes with its add-pass shader);
// far, the base-map material. The shaders come from the template material or by name.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Color.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <cstdint>

class Material;
class Shader;
class TerrainData;

struct SplatShaderNames
{
    const char* firstPass;
    const char* addPass;
    const char* baseMap;
};
// The shader names of a material type (0 standard, 2 specular, any other diffuse).
const SplatShaderNames& GetSplatShaderNames(int materialType);

class SplatMaterials
{
public:
    static const int kMaxPasses = 8;

    SplatMaterials(int terrainDataID, int templateID, const SplatShaderNames& names, ColorRGBA32 legacySpecular,
                   float legacyShininess);
    ~SplatMaterials() { Cleanup(); }
    void Cleanup();

    void SetTerrainData(int terrainDataID);
    void SetMaterialTemplate(int templateID, const SplatShaderNames& names);
    void SetLegacySpecular(ColorRGBA32 color, float shininess);
    void Update();

    // The splat-pass materials from pass 0 upwards, up to the first missing one.
    int GetSplatMaterials(PPtr<Material> out[kMaxPasses]) const;
    Material* GetBaseMapMaterial() const { return m_BaseMapMaterial; }
    // Whether some splat pass's shader has "_Metallic0" / "_Smoothness0".
    bool HasMetallic() const;
    bool HasSmoothness() const;

private:
    void FindShaders();
    void DestroyMaterials();
    void UpdateSplatMaterials(Material* changedTemplate, bool writeLegacy);
    void UpdateBaseMapMaterial(Material* changedTemplate, bool writeLegacy);
    void SetupSplatMaterial(int pass, Material& material, TerrainData* data);
    void SetLegacySpecularProperties(Material& material);
    bool PassesHaveProperty(const char* name) const;

    int m_TerrainDataID;
    int m_TemplateID;
    int m_TemplateShaderID = 0;
    uint32_t m_TemplateCRC = 0xFFFFFFFFu;
    SplatShaderNames m_Names;
    ColorRGBA32 m_LegacySpecular;
    float m_LegacyShininess;
    Shader* m_BaseMapShader = nullptr;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    Material* m_Passes[kMaxPasses] = {};
    Material* m_BaseMapMaterial = nullptr;
};
