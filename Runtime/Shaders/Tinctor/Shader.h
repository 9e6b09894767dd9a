#pragma once

// Shader (class 48): one shader asset, its Tinctor text and, for shaders compiled ahead, the
// compressed blob of compiled sub-programs. Loading parses the text into its runtime shader; a
// shader that cannot run here draws with the built-in error shader's runtime shader.

#include "Foundation/Containers/DynamicArray.h"
#include "Mono/TextAsset.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/TransferPPtr.h"

#include <cstdint>
#include <vector>

namespace Tinctor
{
class RuntimeShader;
class Pass;
}

class Shader;
typedef std::vector<PPtr<Shader> > ShaderDependencyList;

class Shader : public TextAsset
{
    DECLARE_OBJECT_CLASS(Shader, TextAsset)
public:
    Shader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Shader() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    // The name the text declares (the last parse's), not the asset name.
    const char* GetName() const override { return m_ParsedName.c_str(); }
    bool SetScriptText(const QorvaStr& text, bool raw) override { (void)raw; return SetScript(text); }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Replaces the text and parses it; true when the shader then has a runtime shader of its own.
    bool SetScript(const QorvaStr& text);
    void ParseIfNeeded();
    void ParseScript();
    // A parse started while another shader is being built: the current shader name survives it.
    void ParseNested();

    bool HasOwnTinctorShader() const;
    const QorvaStr& GetParsedName() const { return m_ParsedName; }
    // The asset name, or the declared name when the asset has none ("<unknown shader>" for null).
    static QorvaStr GetMessageName(const Shader* shader);
    Tinctor::RuntimeShader* GetRuntimeShader() const { return m_RuntimeShader; }
    int GetActiveSubShaderIndex() const;
    int GetMaximumLOD() const;
    void SetMaximumLOD(int lod);
    static int GetGlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);
    bool IsBatchingDisabled(float lodFade) const;
    Tinctor::Pass* GetShadowCasterPass(int subShaderIndex, int* passIndex) const;
    int FindSubShaderWithTagValue(int tagNameId, int tagValueId) const;
    Shader* GetDependency(const char* name);
    // The bytes of entry index of the program blob; false when the blob is empty or lacks it.
    bool GetSubProgramData(int index, const uint8_t** data, uint32_t* length) const;

    ShaderDependencyList& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }
    const dynamic_array<uint8_t>& GetProgramBlob() const { return m_ProgramBlob; }
    // Decompresses a stored LZ4 blob; the blob stays empty when the sizes do not agree.
    void SetCompressedProgramBlob(const uint8_t* data, size_t length, uint32_t decompressedSize);

    // Detaches from the runtime shader, which the caller takes over (the pending-failure path).
    void SwitchToDefaultRuntimeShader();
    void RecacheShadowCasterPass();
    // Forgets the runtime shader without destroying it (its owner frees it).
    void DetachRuntimeShader();

private:
    void ClearShadowCasterCache();
    void DestroyOwnRuntimeShader();

    Tinctor::RuntimeShader* m_RuntimeShader;
    Tinctor::Pass* m_ShadowCasterPass = nullptr;
    int m_ShadowCasterPassIndex = 0;
    QorvaStr m_ParsedName;
    dynamic_array<uint8_t> m_ProgramBlob = dynamic_array<uint8_t>(kMemDynamicArray);
    ShaderDependencyList m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsParse = false;
    std::vector<uint8_t> m_BlobToWrite;
    uint32_t m_BlobToWriteSize = 0;

public:
    // Tools that write shaders: the LZ4-compressed program blob the shader's data carries.
    void SetProgramBlobToWrite(const std::vector<uint8_t>& compressed, uint32_t decompressedSize)
    {
        m_BlobToWrite = compressed;
        m_BlobToWriteSize = decompressedSize;
    }
};

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The player never writes the program blob back (it is freed once the shader is built); a tool
    // writes the one it gave the shader.
    uint32_t decompressedSize = transfer.IsWriting() ? m_BlobToWriteSize : 0;
    std::vector<uint8_t> compressed;
    if (transfer.IsWriting())
        compressed = m_BlobToWrite;
    transfer.Transfer(decompressedSize, "decompressedSize");
    transfer.Transfer(compressed, "m_SubProgramBlob");
    transfer.Align();
    if (transfer.IsReading() && !compressed.empty() && decompressedSize != 0)
        SetCompressedProgramBlob(compressed.data(), compressed.size(), decompressedSize);
    std::vector<uint8_t>().swap(compressed);
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    bool baked = transfer.IsWriting() ? true : m_ShaderIsBaked;
    transfer.Transfer(baked, "m_ShaderIsBaked");
    if (transfer.IsReading())
        m_ShaderIsBaked = baked;
    transfer.Align();
}

// The built-in error and clear shaders, found among the built-in resources and kept once found.
Shader* GetInternalErrorShader();
// Caches a shader as the error shader (what the built-in resource lookup finds), making its
// runtime shader the default one.
void UseAsInternalErrorShader(Shader* shader);
Shader* GetClearShader();
// Caches a shader as the clear shader (what the built-in resource lookup finds).
void UseAsClearShader(Shader* shader);
// The error shader's runtime shader: the one every shader without its own draws with.
Tinctor::RuntimeShader* GetDefaultRuntimeShader();
void CleanupDefaultRuntimeShader();

// Shaders whose programs turn out unusable while drawing, handled later on the main thread.
void QueueShaderForErrorShader(int shaderInstanceID);
void QueueShaderForSubShaderCheck(int shaderInstanceID);
void ProcessPendingShaderFailures();
void CleanupPendingShaderFailures();

// Materials keep recorded pass applications that name this shader's passes: they are dropped
// whenever a shader gets new text or loses its runtime shader. The material code installs the reset.
void SetMaterialsCachedPassesReset(void (*reset)());
void ResetMaterialsCachedPasses();
// A deleted shader's reset: while a batch is open it is folded into one reset done when the
// outermost batch closes (the engine's clean-up deletes every shader in one go, and each reset
// walks every object). Nothing draws while a batch is open.
void ResetMaterialsCachedPassesForDeletedShader();
class MaterialsCachedPassesResetBatch
{
public:
    MaterialsCachedPassesResetBatch();
    ~MaterialsCachedPassesResetBatch();
    MaterialsCachedPassesResetBatch(const MaterialsCachedPassesResetBatch&) = delete;
    MaterialsCachedPassesResetBatch& operator=(const MaterialsCachedPassesResetBatch&) = delete;
};

// Registers Shader (and TextAsset when missing) with its transfer entry points.
void RegisterShaderClass();
