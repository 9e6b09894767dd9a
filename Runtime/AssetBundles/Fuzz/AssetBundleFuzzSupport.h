#pragma once
// What the bundle fuzz targets share: the object model started once with the bundle classes, and
// the entry that reads the input after its first byte (bit 0: the byte-swapping reader, told no
// flags) into a fresh object of the target's class, walked by the target and written back.
#include "AssetBundles/AssetBundle.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"

#include <cstddef>
#include <cstdint>

// Starts the object model with the bundle classes, the objects' redirects after the classes'
// start-up; a second call does nothing.
inline void StartAssetBundleFuzzing()
{
    static const bool started = [] {
        StartObjectFuzzing({.commonStrings = true,
                            .classes = {&RegisterAssetBundleClasses},
                            .objectRedirects = false,
                            .converters = false,
                            .messages = true});
        RegisterObjectsTransferRedirects();
        return true;
    }();
    (void)started;
}

// Reads one object of class T from the input, hands it to walk, writes it back and destroys it.
template<class T>
int RunAssetBundleFuzzInput(const uint8_t* data, size_t size, void (*walk)(T&))
{
    StartAssetBundleFuzzing();
    if (size < 1)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    T* object = NewObject<T>(kMemBaseObject);
    FuzzReadWith(*object, bytes, data[0] & 1 ? FuzzReader::kSwapped : FuzzReader::kNative, 0);
    walk(*object);
    FuzzWriteObject(*object);
    DestroySingleObject(object);
    return 0;
}
