#pragma once
// The loading benchmarks' scene: a serialized file (without type trees) of game objects named
// "GameObject <i>" on layer i % 32, local IDs 1..count, in the stored form of a GameObject.

#include "Objects/BaseClasses/ClassIDs.h"
#include "Serialization/SerializedFileWriter.h"
#include "Serialization/TransferRedirects.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A GameObject as a scene file stores it: its components, layer, name, tag and active state.
struct StoredGameObject
{
    static const char* GetTypeString() { return "GameObject"; }
    std::vector<std::pair<int32_t, std::pair<int32_t, int64_t> > > m_Component;
    uint32_t m_Layer = 0;
    QorvaStr m_Name;
    uint16_t m_Tag = 0;
    bool m_IsActive = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        TRANSFER(m_Component);
        TRANSFER(m_Layer);
        TRANSFER(m_Name);
        TRANSFER(m_Tag);
        TRANSFER(m_IsActive);
    }
};

inline void WriteStoredGameObjectsFile(const std::string& path, int count)
{
    SerializedFileWriteOptions options;
    options.typeTrees = false;
    SerializedFileWriter writer(options);
    for (int i = 0; i < count; ++i)
    {
        StoredGameObject go;
        go.m_Name = "GameObject " + std::to_string(i);
        go.m_Layer = static_cast<uint32_t>(i % 32);
        writer.AddObject(i + 1, kClassIDGameObject, go);
    }
    writer.WriteFile(path.c_str());
}
