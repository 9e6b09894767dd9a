#pragma once
// What the fuzz targets of stored classes share: an input read into an object (or any value with a
// Transfer function) by one of the three readers, the native streamed reader, the byte-swapping one
// and the tolerant reader through the target's own type tree, and the target written back.
// FuzzReadObject picks the reader by the input's length (length % 3, in that order).
#include "Objects/BaseClasses/Object.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The readers a target reads its input with.
enum class FuzzReader
{
    kNative,
    kSwapped,
    kTolerant
};

// Passes the target through the transfer: an object by its class's redirect, any other value as
// the transfer's root.
template<class Target, class Transfer>
void FuzzTransfer(Target& target, Transfer& transfer)
{
    if constexpr (std::is_base_of_v<Object, Target>)
        target.VirtualRedirectTransfer(transfer);
    else
        transfer.TransferRoot(target);
}

// Reads the target from the bytes with the streamed reader of that byte order; `flags` are what
// the reader tells the transfer functions.
template<bool kSwap, class Target>
void FuzzStreamedRead(Target& target, const dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(flags).BeginRead(&provider, 0, bytes.size());
    FuzzTransfer(target, reader);
    reader.GetCachedReader().EndRead();
}

// Reads the target from the bytes with the reader asked. The byte-swapping reader is given
// `swapFlags` (targets differ in whether it says kTransferSwapBytes); the tolerant reader goes
// through the type tree the target's own transfer makes.
template<class Target>
void FuzzReadWith(Target& target, const dynamic_array<uint8_t>& bytes, FuzzReader reader, uint32_t swapFlags)
{
    switch (reader)
    {
        case FuzzReader::kNative:
            FuzzStreamedRead<false>(target, bytes, 0);
            break;
        case FuzzReader::kSwapped:
            FuzzStreamedRead<true>(target, bytes, swapFlags);
            break;
        case FuzzReader::kTolerant:
        {
            TypeTree tree(kMemTempAlloc);
            if constexpr (std::is_base_of_v<Object, Target>)
                GenerateTypeTree(target, tree, 0);
            else
                GenerateTypeTreeOf(target, tree, 0);
            MemoryStreamReader provider(bytes);
            SafeBinaryRead safe;
            safe.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
            FuzzTransfer(target, safe);
            safe.GetCachedReader().EndRead();
            break;
        }
    }
}

// Writes the target with the native streamed writer into a scratch array.
template<class Target>
void FuzzWriteObject(Target& target)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter out(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    FuzzTransfer(target, writer);
    writer.GetCachedWriter().FinishWriting();
}

// Reads the whole input into the target with the reader its length picks (length % 3); the
// byte-swapping reader says kTransferSwapBytes.
template<class Target>
void FuzzReadObject(Target& target, const uint8_t* bytes, size_t size)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes, bytes + size);
    FuzzReadWith(target, data, FuzzReader(size % 3), kTransferSwapBytes);
}

// Runs pick.template operator()<T>() for the index-th class T of Classes; nothing for an index
// past the last.
template<class... Classes, class Pick>
void FuzzPickClass(int index, Pick&& pick)
{
    int at = 0;
    (void)((at++ == index ? (pick.template operator()<Classes>(), true) : false) || ...);
}
