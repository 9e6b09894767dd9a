/*
 * Keeps poses by node name in one map and, in a second map keyed by transform id, the local pose a
 * transform had when it was first remembered. UpdateNodes refills the first map from the device
 * record; the getters then combine a node's pose with the remembered origin to give a local pose
 * or a view matrix. RememberOrigin has to run before the tracked pose is written to the transform,
 * or the tracked pose itself becomes the origin. Reset writes the origins back and starts over.
 */
#include "VR/VRTrackedNodes.h"

#include "Math/Rotations.h"
#include "Objects/Transform/Transform.h"

#include <cmath>
#include <cstring>

const char* const kVRLeftEyeNode = "HMD1_LeftEye";
const char* const kVRRightEyeNode = "HMD1_RightEye";
const char* const kVRCenterEyeNode = "HMD1_CenterEye";

namespace
{
// Id 0, an id with no object and an object that is not a Transform all give null, so a camera
// destroyed since its id was stored is simply skipped.
Transform* FindTransform(int id) { return id != 0 ? dynamic_cast<Transform*>(Object::IDToPointer(id)) : nullptr; }

// Identity pose for transforms that were never remembered; static, so OriginOf can return it by
// reference.
const VRTrackedNodes::Origin& DefaultOrigin()
{
    static const VRTrackedNodes::Origin origin = {Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Matrix4x4f(Matrix4x4f::kIdentity)};
    return origin;
}
}  // namespace

// The record is held by reference and read again at every update, so it must outlive this object.
VRTrackedNodes::VRTrackedNodes(const VRDeviceRecord& record) : m_Record(record) { Reset(); }

void VRTrackedNodes::Reset()
{
    // Origins are written back before the map is cleared, as it holds the only copy of them.
    for (const auto& [id, origin] : m_Origins)
        if (Transform* transform = FindTransform(id))
        {
            transform->SetLocalPosition(origin.position);
            transform->SetLocalRotation(origin.rotation);
        }
    m_Origins.clear();
    m_Nodes.clear();
    // The eye entries exist even before the first update, so looking up an eye gives the identity
    // pose rather than nothing.
    for (const char* name : {kVRLeftEyeNode, kVRRightEyeNode, kVRCenterEyeNode})
        m_Nodes[QorvaStr(name)] = Node{Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), false};
}

// Creates a missing entry at rest. References into a std::map survive later insertions, which lets
// UpdateNodes hold several at once.
VRTrackedNodes::Node& VRTrackedNodes::Entry(const char* name)
{
    NodeMap::iterator it = m_Nodes.find(QorvaStr(name));
    if (it == m_Nodes.end())
        it = m_Nodes.emplace(QorvaStr(name), Node{Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), false}).first;
    return it->second;
}

const VRTrackedNodes::Node* VRTrackedNodes::Find(const char* name) const
{
    NodeMap::const_iterator it = m_Nodes.find(QorvaStr(name));
    return it != m_Nodes.end() ? &it->second : nullptr;
}

bool VRTrackedNodes::HasNode(const char* name) const { return Find(name) != nullptr; }

void VRTrackedNodes::UpdateNodes()
{
    // Without the callback the poses stay as they were; nothing is dropped.
    if (m_Record.getNode == nullptr)
        return;
    VRNodeRecord record;
    for (int index = 0;; ++index)
    {
        // Cleared for every index, so a field the device leaves unwritten reads as zero and not as
        // the previous node's value.
        std::memset(&record, 0, sizeof(record));
        if (!m_Record.getNode(index, &record))
            break;
        // Forces a terminator, since a device may fill the whole name array.
        record.name[sizeof(record.name) - 1] = '\0';
        Node& node = Entry(record.name);
        node.position = Vector3f(record.position[0], record.position[1], record.position[2]);
        node.rotation = Quaternionf(record.rotation[0], record.rotation[1], record.rotation[2], record.rotation[3]);
        node.updated = true;
    }
    // The eyes are marked whether or not the device reported them: an unreported eye keeps its
    // last pose and survives the sweep below.
    Node& left = Entry(kVRLeftEyeNode);
    left.updated = true;
    Node& right = Entry(kVRRightEyeNode);
    right.updated = true;
    Node& center = Entry(kVRCenterEyeNode);
    // Overwrites any centre pose the device sent. Eyes at x = -0.03 and x = 0.05 put the centre at
    // x = 0.01.
    center.position = (left.position + right.position) * 0.5f;
    center.rotation = Nlerp(left.rotation, right.rotation, 0.5f);
    center.updated = true;
    for (NodeMap::iterator it = m_Nodes.begin(); it != m_Nodes.end();)
    {
        // Entries not marked in this pass are erased; the others have their mark cleared for the
        // next one. erase returns the following iterator, so only the other branch advances.
        if (!it->second.updated)
            it = m_Nodes.erase(it);
        else
        {
            it->second.updated = false;
            ++it;
        }
    }
}

void VRTrackedNodes::RememberOrigin(int transformID)
{
    Transform* transform = FindTransform(transformID);
    // The first call wins until Reset: by a later call the transform may already carry a tracked
    // pose.
    if (transform == nullptr || m_Origins.count(transformID) != 0)
        return;
    Origin origin;
    origin.position = transform->GetLocalPosition();
    origin.rotation = transform->GetLocalRotation();
    origin.inverse.SetTRInverse(origin.position, origin.rotation);
    m_Origins[transformID] = origin;
}

// The reference points into the map for a remembered transform and is invalid after Reset.
const VRTrackedNodes::Origin& VRTrackedNodes::OriginOf(int transformID) const
{
    OriginMap::const_iterator it = m_Origins.find(transformID);
    return it != m_Origins.end() ? it->second : DefaultOrigin();
}

// An unknown node gives zero, not the origin. With an unturned origin at (0, 1, 0), a node at (0,
// 0.5, 0) gives (0, 1.5, 0); without a transform the raw (0, 0.5, 0) is returned.
Vector3f VRTrackedNodes::GetNodeLocalPosition(const char* name, int transformID) const
{
    const Node* node = Find(name);
    if (node == nullptr)
        return Vector3f(0, 0, 0);
    if (FindTransform(transformID) == nullptr)
        return node->position;
    const Origin& origin = OriginOf(transformID);
    return RotateVectorByQuat(origin.rotation, node->position) + origin.position;
}

Quaternionf VRTrackedNodes::GetNodeLocalRotation(const char* name, int transformID) const
{
    const Node* node = Find(name);
    if (node == nullptr)
        return Quaternionf(0, 0, 0, 1);
    if (FindTransform(transformID) == nullptr)
        return node->rotation;
    // The origin's rotation is on the left, so the node turns within the frame the origin set up.
    return OriginOf(transformID).rotation * node->rotation;
}

// Builds the inverse chain from the camera outwards: z flip, inverse node pose, inverse origin,
// then the parent's world to local. An unknown node contributes nothing, and without a transform
// the result stays in tracking space.
Matrix4x4f VRTrackedNodes::GetNodeViewMatrix(const char* name, int transformID) const
{
    Matrix4x4f m;
    m.SetScale(Vector3f(1, 1, -1));
    if (const Node* node = Find(name))
    {
        Matrix4x4f rotation;
        QuaternionToMatrix(Conjugate(node->rotation), rotation);
        Matrix4x4f product;
        MultiplyMatrices4x4(m, rotation, product);
        m = product;
        m.Translate(-node->position);
    }
    if (Transform* transform = FindTransform(transformID))
    {
        Matrix4x4f product;
        MultiplyMatrices4x4(m, OriginOf(transformID).inverse, product);
        m = product;
        if (Transform* parent = transform->GetParent())
        {
            // The parent matrix used below has no scale, so its scale is applied to the
            // translation here. With a parent scale of 2, a translation of -1.5 becomes -3.
            const Vector3f scale = parent->GetLossyScale();
            m.m_Data[12] *= scale.x;
            m.m_Data[13] *= scale.y;
            m.m_Data[14] *= scale.z;
            MultiplyMatrices4x4(m, parent->GetWorldToLocalMatrixNoScale(), product);
            m = product;
        }
    }
    return m;
}

// Turns each eye's position back by that eye's own rotation before comparing x, so turning the
// head does not change the result. Eyes at x = -0.032 and 0.032 give 0.064, also after both are
// turned 90 degrees about the origin.
float VRTrackedNodes::MeasuredEyeSeparation() const
{
    const Node* left = Find(kVRLeftEyeNode);
    const Node* right = Find(kVRRightEyeNode);
    if (left == nullptr || right == nullptr)
        return 0.0f;
    const Vector3f r = RotateVectorByQuat(Conjugate(right->rotation), right->position);
    const Vector3f l = RotateVectorByQuat(Conjugate(left->rotation), left->position);
    return std::fabs(r.x - l.x);
}
