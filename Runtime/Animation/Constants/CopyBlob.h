#pragma once
// Duplicates a blob into another allocator through its relocatable image.

#include "Animation/Constants/BlobFormat.h"
#include "Serialization/BlobWrite.h"

// The image of `root` as BlobWrite lays it out for the running player (8-byte offsets, this byte
// order); its size is the blob's byte size.
template<class T>
void WriteBlobImage(T& root, dynamic_array<uint8_t>& image)
{
    image.clear();
    BlobWrite writer(image, 0, -2);
    writer.TransferRoot(root);
}

// A copy of the blob in one 16-byte aligned allocation from `destination` (null when refused);
// `byteSize` receives the image's size either way, the value the owner stores beside the blob.
template<class T>
T* CopyBlob(T& root, RuntimeAllocator& destination, size_t& byteSize)
{
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteBlobImage(root, image);
    byteSize = image.size();
    void* copy = destination.Allocate(image.size(), 16);
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, image.data(), image.size());
    return static_cast<T*>(copy);
}
