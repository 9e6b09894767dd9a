// libFuzzer target over a stored controller constant (its stored size, then the constant, as its
// asset holds it): the input is read by one of the three readers (length % 3: 0 the native
// streamed reader, 1 the byte-swapping one, 2 the tolerant reader through the constant's own type
// tree with the older member names); then the relocatable image is laid out (every pointer and
// array followed) and the constant is written back.
#include "Animation/Constants/ControllerConstant.h"
#include "Animation/Constants/CopyBlob.h"
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"
#include "Serialization/SafeBinaryRead.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct ControllerHolder
{
    BlobAllocator allocator;
    ControllerConstant* root = nullptr;
    uint32_t size = 0;
    static const char* GetTypeString() { return "ControllerHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobRoot(root, size, "m_ControllerSize", "m_Controller", allocator, transfer);
    }
};

bool StartUp()
{
    StartFuzzing({.mainThread = false});
    RegisterBuiltinSafeBinaryReadConverters();
    RegisterControllerConstantNameConversions();
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const bool started = StartUp();
    (void)started;
    ControllerHolder holder;
    FuzzReadObject(holder, bytes, size);
    if (holder.root != nullptr)
    {
        dynamic_array<uint8_t> image(kMemTempAlloc);
        WriteBlobImage(*holder.root, image);
    }
    FuzzWriteObject(holder);
    return 0;
}
