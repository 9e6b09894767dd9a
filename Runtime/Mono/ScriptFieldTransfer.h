#pragma once
// The seam through which a script object's own serialized fields are transferred: the script
// serialization (built after this subsystem) installs one function per transfer back end, and
// MonoBehaviour's transfer calls it after its own fields when an instance exists. Without them the
// script fields are not transferred.

#include "Mono/MonoTypes.h"

class ProxyTransfer;
class SafeBinaryRead;
class RemapPPtrTransfer;
template<bool kSwap> class StreamedBinaryRead;
template<bool kSwap> class StreamedBinaryWrite;
struct MonoScriptCache;

template<class TransferFunction>
using ScriptFieldTransferFunction = void (*)(TransferFunction& transfer, MonoObject* instance, MonoClass* klass,
                                             MonoScriptCache* cache);

struct ScriptFieldTransferFunctions
{
    ScriptFieldTransferFunction<ProxyTransfer> proxy = nullptr;
    ScriptFieldTransferFunction<SafeBinaryRead> safeBinaryRead = nullptr;
    ScriptFieldTransferFunction<StreamedBinaryRead<false> > streamedRead = nullptr;
    ScriptFieldTransferFunction<StreamedBinaryRead<true> > streamedReadSwapped = nullptr;
    ScriptFieldTransferFunction<StreamedBinaryWrite<false> > streamedWrite = nullptr;
    ScriptFieldTransferFunction<RemapPPtrTransfer> remapPPtr = nullptr;
};

// Installs (or, with null, removes) the script-field transfer functions.
void SetScriptFieldTransferFunctions(const ScriptFieldTransferFunctions* functions);
const ScriptFieldTransferFunctions& GetScriptFieldTransferFunctions();

inline void TransferScriptFields(ProxyTransfer& t, MonoObject* i, MonoClass* k, MonoScriptCache* c)
{
    if (GetScriptFieldTransferFunctions().proxy) GetScriptFieldTransferFunctions().proxy(t, i, k, c);
}
inline void TransferScriptFields(SafeBinaryRead& t, MonoObject* i, MonoClass* k, MonoScriptCache* c)
{
    if (GetScriptFieldTransferFunctions().safeBinaryRead) GetScriptFieldTransferFunctions().safeBinaryRead(t, i, k, c);
}
inline void TransferScriptFields(StreamedBinaryRead<false>& t, MonoObject* i, MonoClass* k, MonoScriptCache* c)
{
    if (GetScriptFieldTransferFunctions().streamedRead) GetScriptFieldTransferFunctions().streamedRead(t, i, k, c);
}
inline void TransferScriptFields(StreamedBinaryRead<true>& t, MonoObject* i, MonoClass* k, MonoScriptCache* c)
{
    if (GetScriptFieldTransferFunctions().streamedReadSwapped) GetScriptFieldTransferFunctions().streamedReadSwapped(t, i, k, c);
}
inline void TransferScriptFields(StreamedBinaryWrite<false>& t, MonoObject* i, MonoClass* k, MonoScriptCache* c)
{
    if (GetScriptFieldTransferFunctions().streamedWrite) GetScriptFieldTransferFunctions().streamedWrite(t, i, k, c);
}
inline void TransferScriptFields(RemapPPtrTransfer& t, MonoObject* i, MonoClass* k, MonoScriptCache* c)
{
    if (GetScriptFieldTransferFunctions().remapPPtr) GetScriptFieldTransferFunctions().remapPPtr(t, i, k, c);
}
// Other back ends (the big-endian writer) carry no script fields.
template<class TransferFunction>
inline void TransferScriptFields(TransferFunction&, MonoObject*, MonoClass*, MonoScriptCache*) {}
