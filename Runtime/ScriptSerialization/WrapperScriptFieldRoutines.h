#pragma once
// Fields of the managed wrapper classes (AnimationCurve, Gradient, RectOffset, GUIStyle): each
// managed object holds a pointer to its native value as its first field after the object header.
// Writers copy the native value of the object in the field (a new default object's for a null
// field, which stays null) into a temporary and stream it with the type's transfer; readers read a
// default-constructed temporary and assign it to the native value of the object in the field,
// creating and storing one when the field is null, so that a read never leaves the field null.
// The modules that own these types install their routines with InstallStreamedWrapperRoutines.

#include "ScriptSerialization/StreamedScriptFieldRoutines.h"

#include "Math/AnimationCurve.h"
#include "Math/Gradient.h"
#include "ScriptSerialization/GUIStyle.h"

// The native value of a managed RectOffset: four 32-bit integers.
struct ScriptRectOffsetValue
{
    int32_t left, right, top, bottom;
};

namespace StreamedScriptFields
{
template<class Native>
inline Native* WrapperNativeValue(MonoObject* object)
{
    return object ? *reinterpret_cast<Native**>(reinterpret_cast<uint8_t*>(object) + kScriptObjectHeaderSize) : nullptr;
}

typedef void (*WrapperAfterRead)(MonoObject* object);

// Moves one native value: TransferNative<TransferFunction, Native>::Move(transfer, value).
template<class TransferFunction, class Native, class TransferNative, WrapperAfterRead kAfterRead>
void MoveWrapper(TransferFunction& transfer, MonoObject** slot, MonoClass* klass)
{
    if constexpr (IsReader<TransferFunction>::value)
    {
        Native value{};
        TransferNative::Move(transfer, value);
        MonoObject* object = *slot;
        if (object == nullptr)
        {
            object = CreateScriptFieldObject(klass);
            StoreScriptObjectReference(slot, object);
        }
        if (Native* native = WrapperNativeValue<Native>(object))
            *native = value;
        if (kAfterRead != nullptr && object != nullptr)
            kAfterRead(object);
    }
    else
    {
        MonoObject* object = *slot ? *slot : CreateScriptFieldObject(klass);
        Native value{};
        if (Native* native = WrapperNativeValue<Native>(object))
            value = *native;
        TransferNative::Move(transfer, value);
    }
}

template<class TransferFunction, class Native, class TransferNative, WrapperAfterRead kAfterRead>
void WrapperField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    MoveWrapper<TransferFunction, Native, TransferNative, kAfterRead>(
        ScriptTransfer<TransferFunction>(state), reinterpret_cast<MonoObject**>(ScriptFieldAddress(state, command.offset)),
        command.fieldClass);
}

// Element counts are checked against the data left with kMinimumBytes per element.
template<class TransferFunction, class Native, class TransferNative, WrapperAfterRead kAfterRead, size_t kMinimumBytes>
void WrapperElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    TransferFunction& transfer = ScriptTransfer<TransferFunction>(state);
    int32_t count;
    if constexpr (IsReader<TransferFunction>::value)
        count = ReadElementCount(transfer, state, command.valueClass, kMinimumBytes);
    else
        count = WriteElementCount(transfer, state);
    for (int32_t i = 0; i < count; ++i)
        MoveWrapper<TransferFunction, Native, TransferNative, kAfterRead>(
            transfer, static_cast<MonoObject**>(scripting_array_element_address(state.array->array, i, sizeof(void*))),
            command.valueClass);
}

// Installs the field and element routines of a wrapper kind into the three streamed tables.
template<class Native, class TransferNative, WrapperAfterRead kAfterRead, size_t kMinimumBytes>
void InstallStreamedWrapperRoutines(int kind)
{
    GetStreamedReadScriptFieldRoutines().field[kind] = WrapperField<StreamedBinaryRead<false>, Native, TransferNative, kAfterRead>;
    GetStreamedReadScriptFieldRoutines().element[kind] =
        WrapperElements<StreamedBinaryRead<false>, Native, TransferNative, kAfterRead, kMinimumBytes>;
    GetStreamedReadSwappedScriptFieldRoutines().field[kind] = WrapperField<StreamedBinaryRead<true>, Native, TransferNative, kAfterRead>;
    GetStreamedReadSwappedScriptFieldRoutines().element[kind] =
        WrapperElements<StreamedBinaryRead<true>, Native, TransferNative, kAfterRead, kMinimumBytes>;
    GetStreamedWriteScriptFieldRoutines().field[kind] = WrapperField<StreamedBinaryWrite<false>, Native, TransferNative, kAfterRead>;
    GetStreamedWriteScriptFieldRoutines().element[kind] =
        WrapperElements<StreamedBinaryWrite<false>, Native, TransferNative, kAfterRead, kMinimumBytes>;
}
struct GradientTransfer
{
    template<class TransferFunction>
    static void Move(TransferFunction& transfer, Gradient& value)
    {
        transfer.Transfer(value, "data");
    }
};

// Four 4-byte values, each swapped by a swapping back end.
struct RectOffsetTransfer
{
    template<class TransferFunction>
    static void Move(TransferFunction& transfer, ScriptRectOffsetValue& value)
    {
        transfer.TransferBasicData(value.left);
        transfer.TransferBasicData(value.right);
        transfer.TransferBasicData(value.top);
        transfer.TransferBasicData(value.bottom);
    }
};

// A curve takes at least its key count and its three modes; a gradient 66 bytes, then padding to 4.
enum { kAnimationCurveStreamBytes = 16, kGradientStreamBytes = 68, kRectOffsetStreamBytes = 16 };

// Moves a curve with the curve's own transfer of the back end.
struct AnimationCurveTransfer
{
    template<class TransferFunction>
    static void Move(TransferFunction& transfer, AnimationCurve& value)
    {
        transfer.Transfer(value, "data");
    }
};

// Adds the AnimationCurve, Gradient and RectOffset routines of one streamed back end to its table.
template<class TransferFunction>
void AddValueWrapperRoutines(ScriptFieldRoutines& routines)
{
    typedef TransferFunction T;
    routines.field[kScriptFieldAnimationCurve] = WrapperField<T, AnimationCurve, AnimationCurveTransfer, nullptr>;
    routines.element[kScriptFieldAnimationCurve] =
        WrapperElements<T, AnimationCurve, AnimationCurveTransfer, nullptr, kAnimationCurveStreamBytes>;
    routines.field[kScriptFieldGradient] = WrapperField<T, Gradient, GradientTransfer, nullptr>;
    routines.element[kScriptFieldGradient] = WrapperElements<T, Gradient, GradientTransfer, nullptr, kGradientStreamBytes>;
    routines.field[kScriptFieldRectOffset] = WrapperField<T, ScriptRectOffsetValue, RectOffsetTransfer, nullptr>;
    routines.element[kScriptFieldRectOffset] =
        WrapperElements<T, ScriptRectOffsetValue, RectOffsetTransfer, nullptr, kRectOffsetStreamBytes>;
}
} // namespace StreamedScriptFields


// Installs the AnimationCurve, Gradient and RectOffset routines of the streamed back ends and of
// type trees.
void InstallValueWrapperScriptFieldRoutines();

// Installs the GUIStyle routines of the streamed back ends (a style read is followed by its managed
// after-read call), of type trees and of the reference remapper (each style's copy remapped and
// given back, a null field or element getting a new style, then the after-read call); the
// immediate-mode GUI module installs them with its style class.
void InstallGUIStyleBackEndRoutines();
