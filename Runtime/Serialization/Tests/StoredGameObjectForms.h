#pragma once
// The stored forms the serialized-file writer writes for a reference and a GameObject, shared by the
// tests that write files for the persistent manager and the loaders to read.

#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/TransferPPtr.h"

#include <cstdint>
#include <utility>
#include <vector>

// A reference as a file stores it.
template<class T>
struct FilePPtr
{
    static const char* GetTypeString() { return T::GetPPtrTypeString(); }
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID", kMetaHidden);
        transfer.Transfer(m_PathID, "m_PathID", kMetaHidden);
    }
};

// A GameObject as a file stores it: its components, layer, name, tag and active state.
struct FileGameObject
{
    static const char* GetTypeString() { return "GameObject"; }
    std::vector<std::pair<int32_t, FilePPtr<Qorva::Component> > > m_Component;
    uint32_t m_Layer = 0;
    QorvaStr m_Name;
    uint16_t m_Tag = 0;
    bool m_IsActive = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_Component, "m_Component", 0x10041);
        TRANSFER(m_Layer);
        TRANSFER(m_Name);
        TRANSFER(m_Tag);
        TRANSFER(m_IsActive);
    }
};
