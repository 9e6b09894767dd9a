#pragma once
// What the texture fuzz targets share: the object model started once with the texture classes, and
// one streamed object of a texture class read in a chosen byte order, awoken (uploads go nowhere
// without a device) and destroyed.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"
#include "Textures/TextureClasses.h"

// Starts the object model with the texture classes, once per process.
inline void StartTextureFuzzing()
{
    StartObjectFuzzing({.classes = {&RegisterTextureClasses}});
}

// Reads, awakens and destroys one object of class T from the bytes, big-endian or little-endian
// (the byte-swapping reader is told no flags).
template<class T>
void ReadFuzzedTexture(const dynamic_array<uint8_t>& bytes, bool bigEndian)
{
    T* texture = NewObject<T>();
    FuzzReadWith(*texture, bytes, bigEndian ? FuzzReader::kSwapped : FuzzReader::kNative, 0);
    texture->AwakeFromLoad(kDidLoadFromDisk);
    DestroySingleObject(texture);
}
