/*
 * Connects animation curves to the blend shape weights of skinned mesh renderers. A curve
 * attribute is reduced to the hash of its channel name; binding looks that hash up in the
 * renderer's current mesh and keeps the channel index in the curve target, where the float getter
 * and setter find it again. Two more methods translate between serialized property paths and curve
 * attributes. A single handler, held in a file-wide pointer, lives from registration to clean-up.
 */
#include "Renderers/BlendShapeAnimationBinding.h"

#include "Foundation/Hashes/CRC32.h"
#include "Meshes/BlendShapeData.h"
#include "Meshes/Mesh.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Renderers/SkinnedMeshRenderer.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char kCurvePrefix[] = "blendShape.";
const char kPathPrefix[] = "m_BlendShapeWeights.Array.data[";
BlendShapeAnimationBinding* gBinding = nullptr;

SkinnedMeshRenderer* AsSkinned(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(kClassIDSkinnedMeshRenderer) ? static_cast<SkinnedMeshRenderer*>(object) : nullptr;
}

// The address is an index in disguise and must not be dereferenced: channel 3 is stored as address
// 3. Channel 0 gives a null address, so null does not mean unbound.
int ChannelOf(const CurveTarget& target) { return static_cast<int>(reinterpret_cast<intptr_t>(target.address)); }
}  // namespace

bool BlendShapeAnimationBinding::GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& binding) const
{
    if (pptrCurve || attribute == nullptr || std::strncmp(attribute, kCurvePrefix, sizeof(kCurvePrefix) - 1) != 0)
        return false;
    // Only the text after the prefix is hashed, "Smile" for "blendShape.Smile". No mesh is
    // consulted, so an unknown name still gets a binding and is refused later by BindValue.
    binding.attribute = ComputeStringCRC32(attribute + sizeof(kCurvePrefix) - 1);
    return true;
}

int BlendShapeAnimationBinding::BindValue(Object& target, const GenericBinding& binding, CurveTarget& out) const
{
    SkinnedMeshRenderer* renderer = AsSkinned(&target);
    Mesh* mesh = renderer ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return -1;
    const int channel = GetBlendShapeChannelIndexByHash(mesh->GetBlendShapeData(), binding.attribute);
    if (channel < 0)
        return -1;
    // The index belongs to the mesh assigned at this moment; reading and writing values do not
    // look the name up again.
    out.address = reinterpret_cast<void*>(static_cast<intptr_t>(channel));
    return kBindFloatValue;
}

float BlendShapeAnimationBinding::GetFloatValue(const CurveTarget& target) const
{
    const SkinnedMeshRenderer* renderer = AsSkinned(target.targetObject);
    return renderer ? renderer->GetBlendShapeWeight(ChannelOf(target)) : 0.0f;
}

void BlendShapeAnimationBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    if (SkinnedMeshRenderer* renderer = AsSkinned(target.targetObject))
        renderer->SetBlendShapeWeight(ChannelOf(target), value);
}

QorvaStr BlendShapeAnimationBinding::SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const
{
    SkinnedMeshRenderer* renderer = AsSkinned(&target);
    Mesh* mesh = renderer ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr || path == nullptr || std::strncmp(path, kPathPrefix, sizeof(kPathPrefix) - 1) != 0)
        return QorvaStr();
    const char* digits = path + sizeof(kPathPrefix) - 1;
    // strtol would also take leading spaces or a sign, so the first character must be a digit. For
    // "data[2]" it then stops at the bracket and yields 2.
    if (*digits < '0' || *digits > '9')
        return QorvaStr();
    const long index = std::strtol(digits, nullptr, 10);
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    if (index < 0 || size_t(index) >= shapes.channels.size())
        return QorvaStr();
    return QorvaStr(kCurvePrefix) + GetBlendShapeChannelName(shapes, int(index));
}

QorvaStr BlendShapeAnimationBinding::CurveAttributeToSerializedPath(Object& target, const GenericBinding& binding) const
{
    SkinnedMeshRenderer* renderer = AsSkinned(&target);
    Mesh* mesh = renderer ? renderer->GetMesh() : nullptr;
    const int channel = mesh ? GetBlendShapeChannelIndexByHash(mesh->GetBlendShapeData(), binding.attribute) : -1;
    if (channel < 0)
        return QorvaStr();
    return QorvaStr(kPathPrefix) + std::to_string(channel).c_str() + "]";
}

BlendShapeAnimationBinding* GetBlendShapeAnimationBinding() { return gBinding; }

void RegisterBlendShapeAnimationBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || gBinding != nullptr)
        return;
    gBinding = QORVA_NEW(BlendShapeAnimationBinding, kMemAnimation)();
    animation->RegisterCustomBinding(kClassIDSkinnedMeshRenderer, BlendShapeAnimationBinding::kKind, gBinding);
}

void CleanupBlendShapeAnimationBinding()
{
    if (gBinding == nullptr)
        return;
    // The handler is unregistered before it is deleted, so that the animation module is not left
    // with a dangling pointer.
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterCustomBinding(kClassIDSkinnedMeshRenderer, BlendShapeAnimationBinding::kKind, nullptr);
    QORVA_DELETE(gBinding, kMemAnimation);
    gBinding = nullptr;
}
