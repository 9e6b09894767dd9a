#pragma once
// The stored forms the serialized-file writer writes for a reference and a GameObject, shared by the
// tests that write files for the persistent manager and the loaders to read.

#include "Math/Quaternion.h"
#include "Math/Vector3.h"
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

// A Transform as a file stores it: its game object, local rotation, position and scale, children
// and father. A loaded game object is used only with its transform.
struct FileTransform
{
    static const char* GetTypeString() { return "Transform"; }
    FilePPtr<GameObject> m_GameObject;
    Quaternionf m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    std::vector<FilePPtr<Transform> > m_Children;
    FilePPtr<Transform> m_Father;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject", 0x10041);
        transfer.Transfer(m_LocalRotation, "m_LocalRotation", 0x800);
        transfer.Transfer(m_LocalPosition, "m_LocalPosition", 0x800);
        transfer.Transfer(m_LocalScale, "m_LocalScale", 0x800);
        transfer.Transfer(m_Children, "m_Children", 0x10041);
        transfer.Transfer(m_Father, "m_Father", 0x10001);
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
