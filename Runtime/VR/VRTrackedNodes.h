#pragma once
// The latest pose of every tracked node a device reports, by name, with the derived centre eye, and
// the local pose each tracked camera had when tracking began (put back on Reset).

#include "VR/PluginAPI/QorvaVRDevice.h"

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"
#include "Math/Matrix4x4.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"

#include <map>

class VRTrackedNodes
{
public:
    struct Origin
    {
        Vector3f position;
        Quaternionf rotation;
        Matrix4x4f inverse;  // of the translation-rotation matrix of the two
    };
    struct Node
    {
        Vector3f position;
        Quaternionf rotation;
        bool updated;
    };

    explicit VRTrackedNodes(const VRDeviceRecord& record);

    // Puts every remembered transform back and keeps only the three eye entries at rest.
    void Reset();
    // Reads every node of the record's getNode and derives the centre eye; entries not reported drop.
    void UpdateNodes();
    void RememberOrigin(int transformID);
    // The node's pose in the space of the transform (none: 0), on top of its remembered origin.
    Vector3f GetNodeLocalPosition(const char* name, int transformID) const;
    Quaternionf GetNodeLocalRotation(const char* name, int transformID) const;
    Matrix4x4f GetNodeViewMatrix(const char* name, int transformID) const;
    float MeasuredEyeSeparation() const;
    bool HasNode(const char* name) const;
    size_t GetNodeCount() const { return m_Nodes.size(); }

private:
    typedef std::map<int, Origin, std::less<int>, stl_allocator<std::pair<const int, Origin>, kMemVR>> OriginMap;
    typedef std::map<QorvaStr, Node, std::less<QorvaStr>, stl_allocator<std::pair<const QorvaStr, Node>, kMemVR>> NodeMap;

    const Origin& OriginOf(int transformID) const;
    const Node* Find(const char* name) const;
    Node& Entry(const char* name);

    const VRDeviceRecord& m_Record;
    OriginMap m_Origins;
    NodeMap m_Nodes;
};

extern const char* const kVRLeftEyeNode;
extern const char* const kVRRightEyeNode;
extern const char* const kVRCenterEyeNode;
