#pragma once

// The process-wide map from engine texture ids to the back end's native texture objects: an
// open-addressing hash map (Jenkins' 32-bit integer hash, power-of-two buckets, quadratic probing).

#include "GfxDevice/GfxDeviceTypes.h"

class TextureIdMap
{
public:
    static void Initialize();
    static void Destroy();
    static bool IsInitialized();

    // Sets the object of an id, inserting it when absent.
    static void UpdateTexture(TextureID texture, intptr_t nativeTexture);
    static void RemoveTexture(TextureID texture);
    // The stored object, or 0 when the id is absent.
    static intptr_t QueryTexture(TextureID texture);

    static int GetCount();
    static int GetBucketCount();
};

// Robert Jenkins' 32-bit integer hash.
uint32_t JenkinsHash32(uint32_t key);
