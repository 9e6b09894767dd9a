// libFuzzer target over the readers of the cube map, array, volume and sparse textures and of the
// sprite: the first byte chooses the class (bit 3: Sprite; else bits 1-2: 0 Cubemap,
// 1 Texture2DArray, 2 Texture3D, 3 SparseTexture) and the byte order (bit 0: big-endian); the rest
// is one streamed object, read, awoken (uploads go nowhere without a device) and destroyed.
// scripts/fuzz.sh texture_classes.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Textures/Cubemap.h"
#include "Textures/SparseTexture.h"
#include "Textures/Sprite.h"
#include "Textures/TextureClasses.h"
#include "Textures/VolumeTextures.h"

namespace
{
template<class T, bool kSwap>
void ReadObject(const dynamic_array<uint8_t>& bytes)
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

template<class T>
void ReadInOrder(const dynamic_array<uint8_t>& bytes, bool bigEndian)
{
    if (bigEndian)
        ReadObject<T, true>(bytes);
    else
        ReadObject<T, false>(bytes);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterTextureClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterBuiltinSafeBinaryReadConverters();
        Object::CallInitializeClass();
        return true;
    }();
    (void)started;
    if (size < 1)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    const bool bigEndian = data[0] & 1;
    if (data[0] & 8)
    {
        ReadInOrder<Sprite>(bytes, bigEndian);
        return 0;
    }
    switch ((data[0] >> 1) & 3)
    {
        case 0:
            ReadInOrder<Cubemap>(bytes, bigEndian);
            break;
        case 1:
            ReadInOrder<Texture2DArray>(bytes, bigEndian);
            break;
        case 2:
            ReadInOrder<Texture3D>(bytes, bigEndian);
            break;
        default:
            ReadInOrder<SparseTexture>(bytes, bigEndian);
            break;
    }
    return 0;
}
