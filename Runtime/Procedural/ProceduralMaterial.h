#pragma once
// ProceduralMaterial (class 185): a material whose textures the procedural texture kit generates
// from a packed graph of its SubstanceArchive and its input values, on the processing system's
// worker. It keeps its outputs (ProceduralTexture objects), its generation state and its timing
// for the animated "$time" input, links itself to its archive when it wakes, queues rebuilds,
// and copies itself for renderers that ask for their own material.

#include "Procedural/ProceduralGenerationData.h"
#include "Shaders/Materials/Material.h"

class ProceduralTexture;
class SubstanceArchive;

// What an input setter hands over: four components and a texture instance id.
struct InputValueArgument
{
    float scalar[4] = {0, 0, 0, 0};
    int32_t texture = 0;
};

class ProceduralMaterial : public Material
{
    DECLARE_OBJECT_CLASS(ProceduralMaterial, Material)
public:
    ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // ---- lifecycle ----
    void LinkToPackage();
    void RebuildTextures();
    void RebuildTexturesImmediately();
    void RebuildWithOwnOutputs();
    void UpdateAnimation(float time);
    void DropLinkedData();
    ProceduralMaterial* Clone();
    ProceduralTexture* GetGeneratedTexture(const QorvaStr& name) const;
    void AcceptGenerationResult(ProceduralGenerationData& request);
    static void ReloadProceduralMaterials(bool unload, bool load);

    // ---- inputs ----
    SubstanceInput* FindInput(const QorvaStr& name);
    bool HasProceduralProperty(const QorvaStr& name) { return FindInput(name) != nullptr; }
    bool GetProceduralBoolean(const QorvaStr& name);
    float GetProceduralFloat(const QorvaStr& name);
    void GetProceduralVector(const QorvaStr& name, float out[4]);
    int GetProceduralEnum(const QorvaStr& name);
    Texture2D* GetProceduralTexture(const QorvaStr& name);
    void SetProceduralFloat(const QorvaStr& name, float value);
    void SetProceduralBoolean(const QorvaStr& name, bool value);
    void SetProceduralVector(const QorvaStr& name, const float value[4]);
    void SetProceduralEnum(const QorvaStr& name, int index);
    void SetProceduralTexture(const QorvaStr& name, Texture2D* texture);
    bool IsProceduralPropertyCached(const QorvaStr& name);
    void CacheProceduralProperty(const QorvaStr& name, bool cached);
    void ClearCache();
    bool CanSetInputs();
    // False (after raising the managed invalid-operation error) when the material is frozen.
    bool CheckNotFrozen(const char* operation);
    void SetInputValue(SubstanceInput& input, const InputValueArgument& value);
    void FreezeAndReleaseSourceData();
    // The visibility expression of an input (true when it has none or it cannot be evaluated).
    bool IsProceduralPropertyVisible(const QorvaStr& name);
    // The input values as preset text, and a preset text applied (false when it is none).
    QorvaStr GetPreset();
    bool SetPreset(const QorvaStr& text);
    // Whether the cache files hold every output of the material.
    bool IsCachedDataAvailable() const { return m_GenerationData.IsCachedDataAvailable(); }
    static void ClampInputValue(const SubstanceInput& input, InputValueArgument& value);
    // What a frozen material's refusals do: by default the managed invalid-operation error when a
    // managed runtime runs, else an error in the log. Tests install their own.
    typedef void (*InvalidOperationHandler)(const char* message);
    static void SetInvalidOperationHandler(InvalidOperationHandler handler);

    // ---- state ----
    ProceduralGenerationData& GetGenerationData() { return m_GenerationData; }
    const ProceduralGenerationData& GetGenerationData() const { return m_GenerationData; }
    uint32_t GetFlags() const { return m_GenerationData.m_Flags; }
    void SetFlags(uint32_t flags) { m_GenerationData.m_Flags = flags; }
    int GetLoadingBehavior() const { return m_GenerationData.m_LoadingBehavior; }
    void SetLoadingBehavior(int behavior) { m_GenerationData.m_LoadingBehavior = behavior; }
    std::vector<SubstanceInput>& GetInputs() { return m_GenerationData.m_Inputs; }
    std::vector<PPtr<ProceduralTexture> >& GetTextures() { return m_Textures; }
    PPtr<SubstanceArchive> GetSubstancePackage() const { return m_SubstancePackage; }
    void SetSubstancePackage(SubstanceArchive* archive);
    void SetSubstancePackage(PPtr<SubstanceArchive> archive) { m_SubstancePackage = archive; }
    const QorvaStr& GetPrototypeName() const { return m_GenerationData.m_PrototypeName; }
    void SetPrototypeName(const QorvaStr& name) { m_GenerationData.m_PrototypeName = name; }
    int m_PendingGenerationCount = 0;
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;
    int32_t m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;

private:
    // The rebuild choice shared by rebuilds, animation and reloads.
    void RequestRebuild();
    void MarkAllPending();

    PPtr<SubstanceArchive> m_SubstancePackage;
    std::vector<PPtr<ProceduralTexture> > m_Textures;
    ProceduralGenerationData m_GenerationData;
};

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsReadingBackwardsCompatible() && transfer.IsVersionSmallerOrEqual(2))
    {
        int32_t maximumSize = 0;
        transfer.Transfer(maximumSize, "m_MaximumSize");
        if (transfer.DidReadLastProperty())
            m_Width = m_Height = maximumSize;
    }
    else
    {
        TRANSFER(m_Width);
        TRANSFER(m_Height);
    }
    if (transfer.IsReadingBackwardsCompatible())
        m_GenerateMipmaps = true;  // kept when the data lack it
    TRANSFER(m_GenerateMipmaps);
    transfer.Align();
    TRANSFER(m_Textures);
    uint32_t& flags = m_GenerationData.m_Flags;
    transfer.Transfer(flags, "m_Flags");
    if (transfer.IsReading())
    {
        flags &= ~uint32_t(kProceduralNoCache);
        m_GenerationData.m_LoadingBehavior = (flags & kProceduralLegacyGenerateAtLoad) ? 1 : 0;
        flags &= ~uint32_t(kProceduralLegacyGenerateAtLoad);
        flags |= kProceduralAllOutputsDirty;
    }
    else if (!transfer.IsRemapPPtrTransfer())
        flags &= ~uint32_t(kProceduralNoCache);  // written (or described) with the bit, then cleared
    transfer.Transfer(m_GenerationData.m_LoadingBehavior, "m_LoadingBehavior");
    TRANSFER(m_SubstancePackage);
    transfer.Transfer(m_GenerationData.m_Inputs, "m_Inputs");
    transfer.Transfer(m_GenerationData.m_PrototypeName, "m_PrototypeName");
    transfer.Align();
    TRANSFER(m_AnimationUpdateRate);
    transfer.Transfer(m_GenerationData.m_Hash, "m_Hash");
    if (m_GenerationData.m_PrototypeName.empty())
        m_GenerationData.m_PrototypeName = GetName();
}
