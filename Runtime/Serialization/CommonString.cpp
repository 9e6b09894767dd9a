/*
 * Maps common names to their byte offsets in one constant block of zero-terminated strings, and
 * checks offsets against that block. Text lookups go through a hash index built from the block on
 * first use, while offset checks and name comparisons work on the block's bytes and addresses
 * directly.
 */
#include "Serialization/CommonString.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

// The block of common names. Stored type trees refer to these names by their byte position, so
// the content and order are part of the file format.
static const char kCommonStringBlock[kCommonStringBlockSize + 1] =
    "AABB\0"
    "AnimationClip\0"
    "AnimationCurve\0"
    "AnimationState\0"
    "Array\0"
    "Base\0"
    "BitField\0"
    "bitset\0"
    "bool\0"
    "char\0"
    "ColorRGBA\0"
    "Component\0"
    "data\0"
    "deque\0"
    "double\0"
    "dynamic_array\0"
    "FastPropertyName\0"
    "first\0"
    "float\0"
    "Font\0"
    "GameObject\0"
    "Generic Mono\0"
    "GradientNEW\0"
    "GUID\0"
    "GUIStyle\0"
    "int\0"
    "list\0"
    "long long\0"
    "map\0"
    "Matrix4x4f\0"
    "MdFour\0"
    "MonoBehaviour\0"
    "MonoScript\0"
    "m_ByteSize\0"
    "m_Curve\0"
    "m_EditorClassIdentifier\0"
    "m_EditorHideFlags\0"
    "m_Enabled\0"
    "m_ExtensionPtr\0"
    "m_GameObject\0"
    "m_Index\0"
    "m_IsArray\0"
    "m_IsStatic\0"
    "m_MetaFlag\0"
    "m_Name\0"
    "m_ObjectHideFlags\0"
    "m_PrefabInternal\0"
    "m_PrefabParentObject\0"
    "m_Script\0"
    "m_StaticEditorFlags\0"
    "m_Type\0"
    "m_Version\0"
    "Object\0"
    "pair\0"
    "PPtr<Component>\0"
    "PPtr<GameObject>\0"
    "PPtr<Material>\0"
    "PPtr<MonoBehaviour>\0"
    "PPtr<MonoScript>\0"
    "PPtr<Object>\0"
    "PPtr<Prefab>\0"
    "PPtr<Sprite>\0"
    "PPtr<TextAsset>\0"
    "PPtr<Texture>\0"
    "PPtr<Texture2D>\0"
    "PPtr<Transform>\0"
    "Prefab\0"
    "Quaternionf\0"
    "Rectf\0"
    "RectInt\0"
    "RectOffset\0"
    "second\0"
    "set\0"
    "short\0"
    "size\0"
    "SInt16\0"
    "SInt32\0"
    "SInt64\0"
    "SInt8\0"
    "staticvector\0"
    "string\0"
    "TextAsset\0"
    "TextMesh\0"
    "Texture\0"
    "Texture2D\0"
    "Transform\0"
    "TypelessData\0"
    "UInt16\0"
    "UInt32\0"
    "UInt64\0"
    "UInt8\0"
    "unsigned int\0"
    "unsigned long long\0"
    "unsigned short\0"
    "vector\0"
    "Vector2f\0"
    "Vector3f\0"
    "Vector4f\0"
    "m_ScriptingClassIdentifier\0";

static_assert(sizeof(kCommonStringBlock) == kCommonStringBlockSize + 1, "common-string block size");

namespace
{
// Built once on first use; immutable afterwards and safe to read from any thread.
struct CommonStringIndex
{
    // The keys are views into kCommonStringBlock, which lives as long as the program, so no text
    // is copied.
    std::unordered_map<std::string_view, uint32_t> offsets;
    CommonStringIndex()
    {
        for (uint32_t pos = 0; pos < kCommonStringBlockSize;)
        {
            std::string_view name(kCommonStringBlock + pos);
            offsets.emplace(name, pos);
            // The extra 1 steps over the terminating zero: "AABB" at 0 has 4 characters, so
            // "AnimationClip" starts at 5.
            pos += static_cast<uint32_t>(name.size()) + 1;
        }
    }
};

const CommonStringIndex& GetIndex()
{
    // Initialization of a local static is thread-safe, so concurrent first callers wait for one
    // finished index.
    static const CommonStringIndex index;
    return index;
}
}

const char* GetCommonStringBlock() { return kCommonStringBlock; }

int32_t FindCommonStringOffset(const char* text)
{
    const CommonStringIndex& index = GetIndex();
    auto it = index.offsets.find(std::string_view(text));
    // 0 is a valid result, the offset of "AABB", so callers have to compare with -1 to detect a
    // miss.
    return it == index.offsets.end() ? -1 : static_cast<int32_t>(it->second);
}

bool IsCommonStringName(uint32_t offset)
{
    // The bound is tested before the byte is read, and offset 0 has no byte before it. Offset 5
    // passes because byte 4 is a zero; offset 6 fails because byte 5 is the 'A' of
    // "AnimationClip".
    return offset < kCommonStringBlockSize && (offset == 0 || kCommonStringBlock[offset - 1] == '\0');
}

bool TypeTreeNamesEqual(const char* a, const char* b)
{
    // Comparing addresses works because each name occurs once in the block, and it requires both
    // pointers to be at the start of a name. The tails "Curve" of "AnimationCurve" and "m_Curve"
    // would compare as different despite equal text.
    if (IsInCommonStringBlock(a) && IsInCommonStringBlock(b))
        return a == b;
    // A copy of a common name held elsewhere still matches here by its characters.
    return std::strcmp(a, b) == 0;
}
