// libFuzzer target over DecodeMemoryImageIntoTexture (PNG and JPEG bytes, or anything else, which
// gives the question mark), into a fresh texture and into one that is mipmapped and DXT-compressed.
// scripts/fuzz.sh image_decode.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/GraphicsCaps.h"
#include "Textures/ImageDecoding.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"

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
        GetGraphicsCapabilities().hasDXTSupport = true;
        return true;
    }();
    (void)started;
    Texture2D* plain = NewObject<Texture2D>();
    DecodeMemoryImageIntoTexture(*plain, data, size, kLoadImageUncompressed, false);
    DestroySingleObject(plain);
    Texture2D* compressed = NewObject<Texture2D>();
    compressed->InitTexture(4, 4, kTexFormatDXT5, Texture2D::kMipmapMask, 1, -1, 0);
    DecodeMemoryImageIntoTexture(*compressed, data, size, kLoadImageDXTCompressDithered, true);
    DestroySingleObject(compressed);
    return 0;
}
