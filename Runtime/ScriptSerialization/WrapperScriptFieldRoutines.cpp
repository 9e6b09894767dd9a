#include "ScriptSerialization/WrapperScriptFieldRoutines.h"

#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "Serialization/ProxyTransfer.h"

#include <type_traits>

static_assert(std::is_trivially_copyable<Gradient>::value, "a managed Gradient's native value is copied member by member");

namespace
{
void Describe(ProxyTransfer& transfer, const char* name, uint32_t flags, ScriptRectOffsetValue*)
{
    ScriptRectOffsetValue value{};
    transfer.BeginTransfer(name, "RectOffset", reinterpret_cast<char*>(&value), static_cast<TransferMetaFlags>(flags));
    transfer.Transfer(value.left, "m_Left");
    transfer.Transfer(value.right, "m_Right");
    transfer.Transfer(value.top, "m_Top");
    transfer.Transfer(value.bottom, "m_Bottom");
    transfer.EndTransfer();
}

// A curve and a gradient are described by their own transfers, over a default value.
template<class Native>
void Describe(ProxyTransfer& transfer, const char* name, uint32_t flags, Native*)
{
    Native value;
    transfer.Transfer(value, name, static_cast<int>(flags));
}

template<class Native>
void TypeTreeField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    Describe(ScriptTransfer<ProxyTransfer>(state), command.name, command.metaFlags, static_cast<Native*>(nullptr));
}

template<class Native>
void TypeTreeElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    ProxyTransfer& transfer = ScriptTransfer<ProxyTransfer>(state);
    char temporary = 0;
    transfer.BeginTransfer(command.name, "vector", &temporary, static_cast<TransferMetaFlags>(command.metaFlags));
    int32_t count = 0;
    transfer.BeginArrayTransfer("Array", "Array", count, kNoTransferFlags);
    Describe(transfer, "data", 0, static_cast<Native*>(nullptr));
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

template<class Native>
void SetTypeTreeRoutines(ScriptFieldRoutines& typeTree, int kind)
{
    typeTree.field[kind] = TypeTreeField<Native>;
    typeTree.element[kind] = TypeTreeElements<Native>;
}

struct GUIStyleTransfer
{
    template<class TransferFunction>
    static void Move(TransferFunction& transfer, GUIStyle& value)
    {
        transfer.Transfer(value, "data");
    }
};

// The least a streamed style takes: its name's length and the eight text colours.
const size_t kGUIStyleMinimumStreamBytes = 4 + GUIStyle::kStateCount * 16;
} // namespace

void InstallValueWrapperScriptFieldRoutines()
{
    using namespace StreamedScriptFields;
    AddValueWrapperRoutines<StreamedBinaryRead<false> >(GetStreamedReadScriptFieldRoutines());
    AddValueWrapperRoutines<StreamedBinaryRead<true> >(GetStreamedReadSwappedScriptFieldRoutines());
    AddValueWrapperRoutines<StreamedBinaryWrite<false> >(GetStreamedWriteScriptFieldRoutines());
    ScriptFieldRoutines& typeTree = GetTypeTreeScriptFieldRoutines();
    SetTypeTreeRoutines<AnimationCurve>(typeTree, kScriptFieldAnimationCurve);
    SetTypeTreeRoutines<Gradient>(typeTree, kScriptFieldGradient);
    SetTypeTreeRoutines<ScriptRectOffsetValue>(typeTree, kScriptFieldRectOffset);
}

void InstallGUIStyleStreamedAndTypeTreeRoutines()
{
    using namespace StreamedScriptFields;
    InstallStreamedWrapperRoutines<GUIStyle, GUIStyleTransfer, InvokeScriptGUIStyleAfterRead, kGUIStyleMinimumStreamBytes>(
        kScriptFieldGUIStyle);
    SetTypeTreeRoutines<GUIStyle>(GetTypeTreeScriptFieldRoutines(), kScriptFieldGUIStyle);
}
