#pragma once
// What the texture fuzz targets share: the object model started once with the texture classes, and
// one streamed object of a texture class read in a chosen byte order, awoken (uploads go nowhere
// without a device) and destroyed.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Textures/TextureClasses.h"

// Starts the object model with the texture classes, once per process.
inline void StartTextureFuzzing()
{
    StartObjectFuzzing({.classes = {&RegisterTextureClasses}});
}

template<class T, bool kSwap>
void ReadFuzzedTextureObject(const dynamic_array<uint8_t>& bytes)
{
    T* texture = NewObject<T>();
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<kSwap> stream;
    stream.Init(0).BeginRead(&provider, 0, bytes.size());
    texture->VirtualRedirectTransfer(stream);
    stream.GetCachedReader().EndRead();
    texture->AwakeFromLoad(kDidLoadFromDisk);
    DestroySingleObject(texture);
}

// Reads, awakens and destroys one object of class T from the bytes, big-endian or little-endian.
template<class T>
void ReadFuzzedTexture(const dynamic_array<uint8_t>& bytes, bool bigEndian)
{
    if (bigEndian)
        ReadFuzzedTextureObject<T, true>(bytes);
    else
        ReadFuzzedTextureObject<T, false>(bytes);
}
