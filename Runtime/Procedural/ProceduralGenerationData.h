#pragma once
// ProceduralGenerationData: the generation state a procedural material embeds (its inputs, image
// slots, output records, flags and the counted links to its package and its linked kit handle).
// The processing system works on heap copies of it, the generation requests; a copy adds a user
// to the holder and a reference to the package content, both counted atomically because requests
// die on the worker as well as on the main thread.

#include "Foundation/Hashes/Hash128.h"
#include "Procedural/ProceduralTypes.h"

#include <map>
#include <set>
#include <vector>

class ProceduralMaterial;
class SubstancePackageContent;
struct SubstanceHandleHolder;

// The outputs one generation collected, by texture instance id.
typedef std::map<int32_t, SubstanceOutputData> SubstanceCollectedOutputs;

class ProceduralGenerationData
{
public:
    ProceduralGenerationData() = default;
    ProceduralGenerationData(const ProceduralGenerationData& other);
    ProceduralGenerationData& operator=(const ProceduralGenerationData& other);
    ~ProceduralGenerationData();

    // Drops the holder's user and the package reference.
    void ReleaseLinkedData();
    void SetPackageContent(SubstancePackageContent* content);
    // Takes one user of the holder (null clears it).
    void SetHandleHolder(SubstanceHandleHolder* holder);

    // One generation on the worker: true when outputs came from the cache files, a computation
    // ran, or the material is broken; false when nothing had to be computed.
    bool GenerateOutputs(SubstanceCollectedOutputs& collected);
    // The kit's image request of the input at a kit index.
    void ApplyTextureInput(uint32_t kitIndex, SubstanceImageRequest* request);
    void ReleaseTextureInputImages();
    // Fills this request from a material; writes each output record into its texture.
    void CopyFromMaterial(ProceduralMaterial& material);
    void ApplyOutputRecords();

    // ---- cache files (behaviours 4 and 5) ----
    // The material's folder in the active cache (made when missing), named by the hash's bytes.
    QorvaStr GetCacheFolderName() const;
    // Every output has a cache file whose header checks out.
    bool IsCachedDataAvailable() const;
    bool ReadCacheFile(const QorvaStr& folder, QorvaStr& path, SubstanceCollectedOutputs& outputs,
                       const ProceduralTextureOutputRecord& record, bool checkOnly) const;
    bool WriteCacheFile(const QorvaStr& folder, QorvaStr& path, const ProceduralTextureOutputRecord& record,
                        const SubstanceOutputData& data) const;

    int32_t ownerInstanceID = 0;
    SubstanceHandleHolder* handleHolder = nullptr;
    SubstancePackageContent* packageContent = nullptr;
    QorvaStr m_PrototypeName;
    uint32_t m_Flags = 0;
    std::vector<SubstanceInput> m_Inputs;
    std::vector<TextureInputSlot> textureInputSlots;
    std::vector<ProceduralTextureOutputRecord> outputRecords;
    Hash128 m_Hash;
    int32_t m_LoadingBehavior = kProceduralLoadGenerate;

private:
    void ApplyInputs(bool& changed, int pass, std::set<uint32_t>& dirty);
    void ApplyTextureOutputs(bool& changed, int pass, std::set<uint32_t>& dirty, const std::set<uint32_t>& loaded);
};

// The load and save steps of a generation (worker): the outputs read from the cache files go to the
// processing system's collected outputs, their package identifiers into loaded; true only when
// every output with a texture was read. The save step writes the computed outputs not loaded.
bool LoadCachedOutputs(ProceduralGenerationData& data, std::set<uint32_t>& loaded);
void SaveCachedOutputs(ProceduralGenerationData& data, const SubstanceCollectedOutputs& collected, const std::set<uint32_t>& loaded);

// Engine texture format of a generated output from its "Format": 0 → DXT5, 2 → DXT1, else RGBA32.
int GetProceduralOutputTextureFormat(int outputFormat);
