// libFuzzer target over the Texture2D readers: the input is one streamed "Texture2D" object, read in
// the byte order its first byte chooses (even: little-endian, odd: big-endian, from the second byte
// on), then awoken (uploads go nowhere without a device) and destroyed. scripts/fuzz.sh texture2d.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"

namespace
{
template<bool kSwap>
void ReadObject(const dynamic_array<uint8_t>& bytes)
{
    Texture2D* texture = NewObject<Texture2D>();
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<kSwap> stream;
    stream.Init(0).BeginRead(&provider, 0, bytes.size());
    texture->VirtualRedirectTransfer(stream);
    stream.GetCachedReader().EndRead();
    texture->AwakeFromLoad(kDidLoadFromDisk);
    DestroySingleObject(texture);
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
    if (data[0] & 1)
        ReadObject<true>(bytes);
    else
        ReadObject<false>(bytes);
    return 0;
}
