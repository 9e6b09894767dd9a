#pragma once

// Material (class 21): a shader with property values, keywords, tag overrides, a render-queue
// override and global-illumination flags. The saved properties are the stored form (gamma space,
// keyed by name); the live sheet that drawing reads, the keyword set, the overrides, two hashes
// and a per-pass cache of recorded pass applications sit in a reference-counted SharedMaterialData
// block that render jobs hold while the main thread keeps editing (copy-on-write).

#include "Math/Matrix4x4.h"
#include "Math/Vector4.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Shaders/Materials/QorvaPropertySheet.h"
#include "Shaders/Materials/SharedMaterialData.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"

#include <cstdint>
#include <map>

class GarbageCollectorThreadState;

typedef uint32_t MaterialGlobalIlluminationFlags;

class Material : public NamedObject
{
    DECLARE_OBJECT_CLASS(Material, NamedObject)
public:
    Material(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Material() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    int64_t GetRuntimeMemorySize() const override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();

    // ---- Shared block ----
    void UnshareMaterialData();
    const SharedMaterialData* GetSharedMaterialData() const { return sharedData; }
    SharedMaterialData* GetWritableSharedMaterialData();
    bool NeedsBuilding() const { return !sharedData || !sharedData->IsBuilt() || sharedData->shader == nullptr; }
    void EnsurePropertiesExist();
    const ShaderPropertySheet& GetProperties();
    ShaderPropertySheet& GetWritableProperties();
    // A reference on the block for a render job (built and hashed first). The holder releases it.
    const SharedMaterialData* AcquireSharedMaterialData();
    // The same from any thread; null when the block is not built or its hashes are dirty.
    const SharedMaterialData* AcquireSharedMaterialDataFromJob() const;

    // ---- Shader ----
    void ClearProperties();
    void SetShader(Shader* shader);
    void ResetWithShader(Shader* shader);
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    bool ShaderHasErrors() const;

    // ---- Copies and creation ----
    void CopyPropertiesFromMaterial(Material& other);
    static Material* CreateMaterial(Shader& shader, int hideFlags, bool unused = false);
    static Material* CreateMaterial(const Material& source, int hideFlags, bool unused = false);
    static Material* CreateMaterialFromString(const char* source, int hideFlags, bool unused = false);
    static Material& GetInstantiatedMaterial(Material* material, Object& owner, bool quiet);
    // How a procedural material (class 185) copies itself for GetInstantiatedMaterial; installed by
    // the procedural-materials subsystem (null: every material is copied as a plain material).
    typedef Material* (*CloneFunction)(Material& source);
    static void SetProceduralCloneFunction(CloneFunction clone);
    static Material* GetDefault();
    static Material* GetDefaultDiffuseMaterial();
    static Material* GetStencilWriteMaterial();

    PPtr<Object> GetOwner() const { return owner; }
    const QorvaPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    QorvaPropertySheet& GetSavedProperties() { return m_SavedProperties; }

    // ---- Properties ----
    void SetColor(Tinctor::FastPropertyName name, const ColorRGBAf& color);
    // component 0 to 3; any other changes nothing and logs an error.
    void SetColorIndexed(Tinctor::FastPropertyName name, int component, float value);
    void SetFloat(Tinctor::FastPropertyName name, float value);
    void SetMatrix(Tinctor::FastPropertyName name, const Matrix4x4f& matrix);
    void SetFloatArray(Tinctor::FastPropertyName name, const float* values, int count);
    void SetVectorArray(Tinctor::FastPropertyName name, const Vector4f* values, int count);
    void SetColorArray(Tinctor::FastPropertyName name, const ColorRGBAf* values, int count);
    void SetMatrixArray(Tinctor::FastPropertyName name, const Matrix4x4f* values, int count);
    void SetTexture(Tinctor::FastPropertyName name, Texture* texture);
    void SetTextureScaleAndOffset(Tinctor::FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    // component 0 scale x, 1 scale y, 2 offset x, 3 offset y; any other changes nothing and logs an error.
    void SetTextureScaleAndOffsetIndexed(Tinctor::FastPropertyName name, int component, float value);
    void SetComputeBuffer(Tinctor::FastPropertyName name, ComputeBufferID buffer);

    ColorRGBAf GetColor(Tinctor::FastPropertyName name);
    float GetFloat(Tinctor::FastPropertyName name);
    const Matrix4x4f& GetMatrix(Tinctor::FastPropertyName name);
    Texture* GetTexture(Tinctor::FastPropertyName name);
    Vector4f GetTextureScaleAndOffset(Tinctor::FastPropertyName name);
    bool HasProperty(Tinctor::FastPropertyName name);

    // ---- Keywords ----
    void EnableKeyword(const QorvaStr& name);
    void DisableKeyword(const QorvaStr& name);
    bool IsKeywordEnabled(const char* name) const;
    void SetShaderKeywords(const ShaderKeywordSet& set);
    void SetShaderKeywords(const QorvaStr& names);
    void SetShaderKeywordNames(const std::vector<QorvaStr>& names);
    void GetShaderKeywordNames(std::vector<QorvaStr>& out) const;
    const QorvaStr& GetShaderKeywords() const { return m_ShaderKeywords; }
    ShaderKeywordSet GetShaderKeywordSet() const;

    // ---- Tags ----
    void SetOverrideTag(int nameId, int valueId);
    void SetOverrideTag(const QorvaStr& tag, const QorvaStr& value);
    int GetOverrideTag(int nameId) const;
    int GetTag(int nameId, bool activeSubShaderOnly) const;
    QorvaStr GetTag(const QorvaStr& tag, bool activeSubShaderOnly, const QorvaStr& defaultValue) const;

    // ---- Queue, flags, passes ----
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    int GetActualRenderQueue() const;
    void SetGlobalIlluminationFlags(MaterialGlobalIlluminationFlags flags) { m_LightmapFlags = flags; }
    MaterialGlobalIlluminationFlags GetGlobalIlluminationFlags() const { return m_LightmapFlags; }
    int GetPassCount() const;

    // Applies one pass of the material's shader; returns the vertex channel assignment or null.
    const ChannelAssigns* SetPassFast(Tinctor::Pass* pass, ShaderPassContext& context, Shader* shader, int passIndex,
                                      bool useCache = true);
    const ChannelAssigns* SetPassSlow(int passIndex, ShaderPassContext& context, int subShaderIndex, bool useCache = true);

    // ---- Hashes ----
    void UpdateHashesIfNeeded();
    void InvalidateHashes();
    uint32_t GetStateKeyHash();
    uint32_t GetShadowCasterHash();
    // CRC-32 of the shader id, keywords and saved values (meaningful within one run).
    uint32_t ComputeCRC() const;

    static void ResetAllMaterialsCachedPasses();
    static void ReleaseAllMaterialsPropertySheets();
    void MarkDependencies(GarbageCollectorThreadState& state) const;

protected:
    void ThreadedCleanup();

private:
    void BuildProperties();
    void BuildShaderKeywordSet();
    void AddDefaultShaderPropertiesToSavedProperties();
    void UpdateToNewShader(bool unused = false);
    void CopySettingsFromOther(const Material& other);
    void DidModifyShaderKeywordSet();
    void UpdateHashes();
    void UpdateHashesOnPropertyChange(Tinctor::FastPropertyName name);
    void EnsureSharedData();
    void ApplyTagMap(const std::map<QorvaStr, QorvaStr>& tags);
    void WriteTagMap(std::map<QorvaStr, QorvaStr>& tags) const;
    // The common steps 2 to 5 of every property setter around the live sheet's own setter.
    template<class SheetStep>
    void ChangeLiveProperty(Tinctor::FastPropertyName name, SheetStep step);

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue;
    PPtr<Object> owner;
    QorvaPropertySheet m_SavedProperties;
    QorvaStr m_ShaderKeywords;
    MaterialGlobalIlluminationFlags m_LightmapFlags;
    SharedMaterialData* sharedData;
};

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    if (transfer.IsWriting())
    {
        if (!sharedData || !sharedData->IsBuilt())
        {
            Shader* shader = m_Shader.Dereference();
            if (shader && shader->GetRuntimeShader() && shader->GetRuntimeShader()->defaultProperties)
                m_SavedProperties.AddMissingFromSheet(*shader->GetRuntimeShader()->defaultProperties);
        }
    }
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    TRANSFER(m_Shader);
    TRANSFER(m_ShaderKeywords);
    transfer.Align();
    TRANSFER(m_LightmapFlags);
    TRANSFER(m_CustomRenderQueue);
    std::map<QorvaStr, QorvaStr> stringTagMap;
    if (!transfer.IsReading())
        WriteTagMap(stringTagMap);
    TRANSFER(stringTagMap);
    if (transfer.IsReading())
    {
        EnsureSharedData();
        UnshareMaterialData();
        ApplyTagMap(stringTagMap);
    }
    TRANSFER(m_SavedProperties);
}

// Material joins the class registration with its transfer entries and class hooks.
void RegisterMaterialClasses();
