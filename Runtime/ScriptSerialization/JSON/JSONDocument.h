#pragma once
// The JSON document model of the JSON transfer back ends: RapidJSON's tree and printers, with every
// byte they allocate taken from the engine memory manager (label TempAlloc, 16-byte alignment).

#include "Foundation/Memory/MemoryManager.h"

#include <cstddef>
#include <cstring>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

// RapidJSON's allocator interface over the engine memory manager.
class JSONAllocator
{
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size)
    {
        return size != 0 ? QORVA_MALLOC_ALIGNED(kMemTempAlloc, size, 16) : nullptr;
    }
    void* Realloc(void* original, size_t originalSize, size_t newSize)
    {
        (void)originalSize;
        if (newSize == 0)
        {
            Free(original);
            return nullptr;
        }
        return QORVA_REALLOC_ALIGNED(kMemTempAlloc, original, newSize, 16);
    }
    static void Free(void* pointer)
    {
        if (pointer != nullptr)
            QORVA_FREE(kMemTempAlloc, pointer);
    }
};

// The tree's values come from chunks of this pool; the chunks from the adapter above. Destroying
// the document releases the chunks at once, without walking the tree.
typedef rapidjson::MemoryPoolAllocator<JSONAllocator> JSONPoolAllocator;
typedef rapidjson::GenericDocument<rapidjson::UTF8<>, JSONPoolAllocator, JSONAllocator> JSONDocument;
typedef rapidjson::GenericValue<rapidjson::UTF8<>, JSONPoolAllocator> JSONValue;
typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JSONAllocator> JSONStringBuffer;
