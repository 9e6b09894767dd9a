#include "ScriptSerialization/WrapperScriptFieldRoutines.h"

#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "Serialization/ProxyTransfer.h"

#include <type_traits>

static_assert(std::is_trivially_copyable<Gradient>::value, "a managed Gradient's native value is copied member by member");

namespace
{
void DescribeRectOffset(ProxyTransfer& transfer, const char* name, uint32_t flags)
{
    ScriptRectOffsetValue value{};
    transfer.BeginTransfer(name, "RectOffset", reinterpret_cast<char*>(&value), static_cast<TransferMetaFlags>(flags));
    transfer.Transfer(value.left, "m_Left");
    transfer.Transfer(value.right, "m_Right");
    transfer.Transfer(value.top, "m_Top");
    transfer.Transfer(value.bottom, "m_Bottom");
    transfer.EndTransfer();
}

void DescribeGradient(ProxyTransfer& transfer, const char* name, uint32_t flags)
{
    Gradient value;
    transfer.Transfer(value, name, static_cast<int>(flags));
}

template<bool kGradient>
void TypeTreeField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    ProxyTransfer& transfer = ScriptTransfer<ProxyTransfer>(state);
    if constexpr (kGradient)
        DescribeGradient(transfer, command.name, command.metaFlags);
    else
        DescribeRectOffset(transfer, command.name, command.metaFlags);
}

template<bool kGradient>
void TypeTreeElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    ProxyTransfer& transfer = ScriptTransfer<ProxyTransfer>(state);
    char temporary = 0;
    transfer.BeginTransfer(command.name, "vector", &temporary, static_cast<TransferMetaFlags>(command.metaFlags));
    int32_t count = 0;
    transfer.BeginArrayTransfer("Array", "Array", count, kNoTransferFlags);
    if constexpr (kGradient)
        DescribeGradient(transfer, "data", 0);
    else
        DescribeRectOffset(transfer, "data", 0);
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}
} // namespace

void InstallGradientAndRectOffsetScriptFieldRoutines()
{
    using namespace StreamedScriptFields;
    AddGradientAndRectOffsetRoutines<StreamedBinaryRead<false> >(GetStreamedReadScriptFieldRoutines());
    AddGradientAndRectOffsetRoutines<StreamedBinaryRead<true> >(GetStreamedReadSwappedScriptFieldRoutines());
    AddGradientAndRectOffsetRoutines<StreamedBinaryWrite<false> >(GetStreamedWriteScriptFieldRoutines());
    ScriptFieldRoutines& typeTree = GetTypeTreeScriptFieldRoutines();
    typeTree.field[kScriptFieldGradient] = TypeTreeField<true>;
    typeTree.element[kScriptFieldGradient] = TypeTreeElements<true>;
    typeTree.field[kScriptFieldRectOffset] = TypeTreeField<false>;
    typeTree.element[kScriptFieldRectOffset] = TypeTreeElements<false>;
}
