/*
 * Copies a managed human description into native fields by reading raw memory at fixed byte
 * offsets. Small helpers fetch one value, string or vector, and FromManaged applies them to the
 * elements of two managed arrays, then to a run of floats and a flag. The offsets must match the
 * managed layout exactly, as nothing here checks them.
 */
#include "Animation/HumanDescription.h"

#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingStrings.h"

#include <cstring>

namespace
{
// Copies bytes instead of casting the pointer, so alignment and aliasing do not matter; T must be
// trivially copyable.
template<class T>
T ReadAt(const void* base, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof(T));
    return value;
}

QorvaStr StringAt(const void* base, size_t offset) { return scripting_cpp_string_for(ReadAt<MonoString*>(base, offset)); }

Vector3f Vector3At(const void* base, size_t offset)
{
    return Vector3f(ReadAt<float>(base, offset), ReadAt<float>(base, offset + 4), ReadAt<float>(base, offset + 8));
}
}  // namespace

void HumanDescription::FromManaged(const void* managed)
{
    m_Skeleton.clear();
    // A null array leaves the list empty, as it was cleared just before.
    if (MonoArray* skeleton = ReadAt<MonoArray*>(managed, kManagedHumanDescriptionSkeletonOffset))
    {
        const int64_t count = scripting_array_length(skeleton);
        m_Skeleton.resize(size_t(count > 0 ? count : 0));
        for (size_t i = 0; i < m_Skeleton.size(); ++i)
        {
            // Elements lie inline, 56 bytes apart: name at 0, position at 8, rotation at 20, scale
            // at 36, and the int at 48.
            const void* element = scripting_array_element_address(skeleton, i, kManagedSkeletonBoneSize);
            SkeletonBoneDescription& bone = m_Skeleton[i];
            bone.m_Name = StringAt(element, 0);
            bone.m_Position = Vector3At(element, 8);
            bone.m_Rotation = Quaternionf(ReadAt<float>(element, 20), ReadAt<float>(element, 24), ReadAt<float>(element, 28),
                                          ReadAt<float>(element, 32));
            bone.m_Scale = Vector3At(element, 36);
            bone.m_TransformModified = ReadAt<int32_t>(element, 48) != 0;
        }
    }
    m_Human.clear();
    if (MonoArray* human = ReadAt<MonoArray*>(managed, kManagedHumanDescriptionHumanOffset))
    {
        const int64_t count = scripting_array_length(human);
        m_Human.resize(size_t(count > 0 ? count : 0));
        for (size_t i = 0; i < m_Human.size(); ++i)
        {
            const void* element = scripting_array_element_address(human, i, kManagedHumanBoneSize);
            HumanBoneDescription& bone = m_Human[i];
            bone.m_BoneName = StringAt(element, 0);
            bone.m_HumanName = StringAt(element, 8);
            bone.m_LimitMin = Vector3At(element, 16);
            bone.m_LimitMax = Vector3At(element, 28);
            bone.m_LimitCenter = Vector3At(element, 40);
            bone.m_AxisLength = ReadAt<float>(element, 52);
            // The stored int has the opposite sense: 1 gives false, any other value, 0 included,
            // gives true.
            bone.m_Modified = ReadAt<int32_t>(element, 56) != 1;
        }
    }
    // The order here is the order in managed memory. The last, at i = 6, is read at 16 + 24 = 40
    // and ends at 44, where the flag byte lies.
    float* floats[] = {&m_ArmTwist, &m_ForeArmTwist, &m_UpperLegTwist, &m_LegTwist, &m_ArmStretch, &m_LegStretch, &m_FeetSpacing};
    for (int i = 0; i < 7; ++i)
        *floats[i] = ReadAt<float>(managed, kManagedHumanDescriptionFloatsOffset + 4 * size_t(i));
    m_HasTranslationDoF = ReadAt<uint8_t>(managed, kManagedHumanDescriptionTranslationDoFOffset) != 0;
}
