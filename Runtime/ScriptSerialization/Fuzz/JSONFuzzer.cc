// libFuzzer target over the JSON reader: the text is parsed (in place, then copied) and every
// value kind the script serializer reads is looked up under a few member names, at the top level
// and inside a nested object, so that each conversion sees whatever node the text holds there.
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Memory/MemoryManager.h"
#include "ScriptSerialization/JSON/JSONRead.h"

#include <string>
#include <vector>

namespace
{
template<class T>
void ReadUnder(JSONRead& reader, const char* name)
{
    T value{};
    reader.Transfer(value, name);
}

void ReadEveryKind(JSONRead& reader, const char* name)
{
    ReadUnder<bool>(reader, name);
    ReadUnder<int8_t>(reader, name);
    ReadUnder<uint16_t>(reader, name);
    ReadUnder<int32_t>(reader, name);
    ReadUnder<uint32_t>(reader, name);
    ReadUnder<int64_t>(reader, name);
    ReadUnder<uint64_t>(reader, name);
    ReadUnder<float>(reader, name);
    ReadUnder<double>(reader, name);
    ReadUnder<std::string>(reader, name);
    ReadUnder<Vector2f>(reader, name);
    ReadUnder<Vector3f>(reader, name);
    ReadUnder<Vector4f>(reader, name);
    ReadUnder<Quaternionf>(reader, name);
    ReadUnder<Rectf>(reader, name);
    ReadUnder<ColorRGBAf>(reader, name);
    ReadUnder<ColorRGBA32>(reader, name);
    ReadUnder<Matrix4x4f>(reader, name);
    ReadUnder<AABB>(reader, name);
    ReadUnder<BitField>(reader, name);
    ReadUnder<Keyframe>(reader, name);
    ReadUnder<AnimationCurve>(reader, name);
    ReadUnder<Gradient>(reader, name);
    ReadUnder<RectOffset>(reader, name);
    ReadUnder<GUIStyle>(reader, name);
    ReadUnder<JSONObjectReference>(reader, name);
    ReadUnder<dynamic_array<int32_t>>(reader, name);
    ReadUnder<dynamic_array<JSONByteBoolean>>(reader, name);
    ReadUnder<std::vector<std::string>>(reader, name);
    ReadUnder<std::vector<Vector3f>>(reader, name);
    ReadUnder<std::vector<AnimationCurve>>(reader, name);
    ReadUnder<std::vector<Gradient>>(reader, name);
    ReadUnder<std::vector<GUIStyle>>(reader, name);
}

void ReadDocument(JSONRead& reader)
{
    static const char* const kNames[] = {"a", "b", "v", "m_Curve", "m_Bits", "serializedVersion"};
    reader.GetSerializedVersion();
    for (const char* name : kNames)
        ReadEveryKind(reader, name);
    // The same inside the member "o", as nested script classes are read.
    reader.TransferWith("o", "Nested", 0, [](JSONRead& nested) {
        nested.GetSerializedVersion();
        for (const char* name : kNames)
            ReadEveryKind(nested, name);
    });
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzing({.mainThread = false});
    for (bool inPlace : {true, false})
    {
        std::vector<char> text(data, data + size);
        text.push_back('\0');
        QorvaStr error;
        JSONRead* reader = CreateJSONRead(text.data(), inPlace, error);
        if (reader == nullptr)
            continue;
        ReadDocument(*reader);
        DestroyJSONRead(reader);
    }
    return 0;
}
