#pragma once
// Linking: the graphs of a batch of generation requests are linked out of their packages into one
// set of linked data with one kit handle, kept in a SubstanceHandleHolder that every linked
// request (and its material) shares. On the way identifiers that collide are renumbered, shuffled
// output copies are made, "$outputsize" and "$randomseed" become constants when asked, only the
// used outputs are selected, and each input finds its index in the new handle.

#include "Procedural/ProceduralGenerationData.h"

#include <atomic>
#include <vector>

class ProceduralMaterial;

struct SubstanceHandleHolder
{
    void* linkedData;
    SubstanceHandle* handle;
    std::atomic<int32_t> userCount;
    std::atomic<int32_t> freshLinkCount;
    bool dataBorrowed;
    int32_t memoryLevel;
    int32_t cacheSize;

    void Init();
    void AddUser() { userCount.fetch_add(1); }
    // The last user forgets the holder in the processing system, releases its kit handle, frees
    // the linked data unless borrowed, and frees the holder.
    void Release();
    void ReleaseFreshLink() { freshLinkCount.fetch_sub(1); }
    void SetCacheSize(int size);
};

// Bytes of a memory level or cache size setting: 128, 256, 512 MiB, no limit (0), else 1.
uint64_t GetSubstanceMemoryBudget(int level);

void PackSubstances(std::vector<ProceduralGenerationData*>& requests);
int ShuffleOutputs(SubstanceLinkerHandle* linker, std::vector<ProceduralTextureOutputRecord>& records,
                   std::vector<SubstanceInput>& inputs);
void FillAlphaSourceIdentifiers(ProceduralGenerationData& data);
SubstanceHandle* GetKitHandle(const ProceduralMaterial& material);
// The kit pixel format a generated texture format asks for.
uint32_t GetKitPixelFormat(int textureFormat);
