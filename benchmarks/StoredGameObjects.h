#pragma once
// The loading benchmarks' scene: a serialized file (without type trees) of game objects as a game
// stores them, each with its Transform: game object i ("GameObject <i>", layer i % 32) at local ID
// 2i + 1, its root transform at 2i + 2, so a file of `count` game objects holds 2 * count objects.

#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/SerializedFileWriter.h"
#include "Serialization/Tests/StoredGameObjectForms.h"
#include "Serialization/TransferRedirects.h"

#include <cstdint>
#include <string>
#include <utility>

inline int64_t StoredGameObjectLocalID(int i) { return 2 * static_cast<int64_t>(i) + 1; }
inline int64_t StoredTransformLocalID(int i) { return 2 * static_cast<int64_t>(i) + 2; }

inline void WriteStoredGameObjectsFile(const std::string& path, int count)
{
    SerializedFileWriteOptions options;
    options.typeTrees = false;
    SerializedFileWriter writer(options);
    for (int i = 0; i < count; ++i)
    {
        FileGameObject go;
        go.m_Name = ("GameObject " + std::to_string(i)).c_str();
        go.m_Layer = static_cast<uint32_t>(i % 32);
        FilePPtr<Qorva::Component> transformRef;
        transformRef.m_PathID = StoredTransformLocalID(i);
        go.m_Component.push_back(std::make_pair(static_cast<int32_t>(kClassIDTransform), transformRef));
        writer.AddObject(StoredGameObjectLocalID(i), kClassIDGameObject, go);
        FileTransform transform;
        transform.m_GameObject.m_PathID = StoredGameObjectLocalID(i);
        transform.m_LocalPosition = Vector3f(static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100));
        writer.AddObject(StoredTransformLocalID(i), kClassIDTransform, transform);
    }
    writer.WriteFile(path.c_str());
}
