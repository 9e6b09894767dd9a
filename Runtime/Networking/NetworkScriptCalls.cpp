/*
 * Carries script method calls between machines as a bit-packed parameter block that holds no type
 * information: sender and receiver each walk the method's declaration, so both walks must treat
 * the parameter kinds in the same order and width. For sending, CheckAndPackRPC finds the matching
 * scripts and has PackRPCParameters write the block once. On arrival, CheckArrivingRPC and
 * InvokeRPCOnGameObject rewind the stream for each script and decode it through ReadRPCArguments,
 * which must accept the whole block before InvokeRPC runs the method. The serialize callback takes
 * another path and lends a native packer to a managed object for one call.
 */
#include "Networking/NetworkScriptCalls.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingManager.h"
#include "Mono/MonoScriptCache.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "Networking/BitstreamPacker.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkView.h"
#include "Objects/GameObjects/GameObject.h"
#include "Platform/PeerKit/BitStream.h"
#include "Platform/PeerKit/StringCompressor.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The runtime's type codes of the parameter kinds a call may carry.
enum TypeCode
{
    kTypeBoolean = 0x02,
    kTypeInt32 = 0x08,
    kTypeSingle = 0x0c,
    kTypeString = 0x0e,
    // Structs of different classes share this code, so a match on it has to be followed by a
    // comparison of the classes.
    kTypeValueType = 0x11,
    kTypeArray = 0x1d
};

// Limit used in both directions: the writer cuts the UTF-8 text to one byte less, 4095, and the
// reader hands the full 4096 to the decoder.
const uint32_t kRPCStringBytes = 4096;
// The managed BitStream keeps its packer's address in its first field, after the 16-byte header.
const size_t kBitStreamPointerOffset = 16;

// Gives 0 for a null type. No TypeCode member is 0, so such a parameter ends in the default case
// of the switches below.
int TypeCodeOf(MonoType* type) { return type != nullptr ? scripting_type_get_type(type) : 0; }
int TypeCodeOfClass(MonoClass* klass) { return klass != nullptr ? TypeCodeOf(scripting_class_get_type(klass)) : 0; }
const char* NameOf(MonoClass* klass) { return klass != nullptr ? scripting_class_get_name(klass) : "null"; }

// Accepts a struct by the identity of its class. NetworkMessageInfo is not among them because it
// does not travel: the receiver builds it from the sender, the timestamp and the view id. A class
// added here also needs a branch in WriteValue and in ReadRPCArguments, since both take whatever
// is left over for a quaternion.
bool IsSupportedValueClass(MonoClass* klass)
{
    const EngineScriptingClasses& engine = GetCommonScriptingClasses();
    return klass != nullptr && (klass == engine.networkPlayer || klass == engine.networkViewID || klass == engine.vector3 ||
                                klass == engine.quaternion);
}

// Array elements that travel as raw bytes. Strings are references, which cannot travel as bytes:
// arrays of them are refused on both ends.
bool IsSupportedArrayElement(MonoClass* element)
{
    if (element == nullptr)
        return false;
    CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    return element == common.boolean || element == common.byteClass || element == common.int32 || element == common.single ||
           IsSupportedValueClass(element);
}


// Shortens a text that is too long instead of failing the call: of 5000 bytes, 4095 are sent and
// an error is logged. The limit counts UTF-8 bytes, so text outside ASCII reaches it with fewer
// characters.
void WriteRPCString(BitStream& stream, MonoString* text)
{
    QorvaStr utf8 = scripting_cpp_string_for(text);
    if (utf8.size() > kRPCStringBytes - 1)
    {
        ErrorString("Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
        utf8.resize(kRPCStringBytes - 1);
    }
    StringCompressor::Instance().EncodeString(utf8.data(), utf8.size(), kRPCStringBytes - 1, stream);
}

// The class must have passed IsSupportedValueClass, because the last branch takes any other class
// for a quaternion. The data is the unboxed struct, whose bytes are copied into a native value of
// the same layout before packing.
void WriteValue(BitStream& stream, MonoClass* klass, const void* data)
{
    // False opens the packer for writing; ReadRPCArguments passes true and reads the same kinds
    // back through Serialize.
    BitstreamPacker packer(stream, false);
    const EngineScriptingClasses& engine = GetCommonScriptingClasses();
    if (klass == engine.networkPlayer)
    {
        int32_t index;
        std::memcpy(&index, data, 4);
        packer.Serialize(index);
    }
    else if (klass == engine.networkViewID)
    {
        NetworkViewID id;
        std::memcpy(&id, data, sizeof(id));
        packer.Serialize(id);
    }
    else if (klass == engine.vector3)
    {
        Vector3f v;
        std::memcpy(&v, data, sizeof(v));
        packer.Serialize(v);
    }
    else
    {
        Quaternionf q;
        std::memcpy(&q, data, sizeof(q));
        packer.Serialize(q);
    }
}

// The sender's player index; this machine's own calls (its own address) are its own player's.
int SenderIndex(NetworkManager* manager, const SystemAddress& sender)
{
    // Without a manager the script sees -1 as the sender's index in its NetworkMessageInfo.
    if (manager == nullptr)
        return -1;
    if (sender == manager->GetOwnAddress())
        return manager->GetPlayerID();
    return manager->GetPlayerIndex(sender);
}

// A null view logs with id 0, which lets errors be reported for calls that have no view, such as
// those from InvokeNetworkInstantiate.
int InstanceIDOf(NetworkView* view) { return view != nullptr ? view->GetInstanceID() : 0; }

void ErrorWithView(NetworkView* view, const QorvaStr& text)
{
    DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeError, InstanceIDOf(view));
}
}  // namespace

// A script that lacks the name is no error here, as another script of the object may have it; the
// callers report when none does. A missing attribute or an unloaded script is logged at once. The
// method is already stored when the attribute check fails, so callers must go by the result and
// not by whether the method is set.
int FindRPCMethod(Qorva::Component& component, const char* name, NetworkView& view, ScriptingMethodMono& method)
{
    if (!component.IsDerivedFrom(kClassIDMonoBehaviour))
    {
        ErrorWithView(&view, "RPC call failed because the observed object is not a script.");
        return -1;
    }
    MonoBehaviour& script = static_cast<MonoBehaviour&>(component);
    if (script.GetInstance() != nullptr)
    {
        method = script.FindMethod(name);
        if (method)
        {
            MonoClass* rpc = GetCommonScriptingClasses().rpc;
            if (rpc != nullptr && scripting_method_has_attribute(method, rpc))
                return 1;
            ErrorWithView(&view, Format("RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add the "
                                        "RPC attribute in front of the function declaration",
                                        name, script.GetScriptClassName().c_str()));
            return -1;
        }
        return 0;
    }
    ErrorWithView(&view, Format("RPC call failed because the script couldn't be loaded. The function was '%s'.", name));
    return -1;
}

// Walks the declaration and the supplied boxed arguments in step and checks each argument before
// writing its value. A failure at a later parameter leaves the earlier ones in the stream, so
// after false the block must not be sent. With write off, the same checks run and the stream is
// untouched.
bool PackRPCParameters(ScriptingMethodMono method, BitStream& stream, MonoArray* arguments, NetworkView& view, bool write)
{
    const char* name = scripting_method_get_name(method);
    const int declared = scripting_method_get_argument_count(method);
    const int64_t supplied = scripting_array_length_or_zero(arguments);
    // Every receiver invokes the method with all its parameters, and an invocation holds at most
    // the runtime's number of arguments: a larger call would be refused by every machine.
    if (declared > ScriptingArguments::kMaxArguments)
    {
        ErrorWithView(&view, Format("Sending RPC '%s' failed because it declares %d parameters (%zd supplied); an RPC may have at most %d.",
                                    name, declared, size_t(supplied), int(ScriptingArguments::kMaxArguments)));
        return false;
    }
    // One argument may be missing, for a trailing NetworkMessageInfo. With 3 declared parameters,
    // 3 or 2 supplied ones pass here and 1 or 4 are refused; with 2, the loop below still has to
    // confirm the type of the third.
    if (supplied != declared && supplied != declared - 1)
    {
        ErrorWithView(&view, Format("Sending RPC '%s' failed because the number of supplied parameters doesn't match the rpc declaration. "
                                    "Expected %d but got %zd parameters.",
                                    name, declared, size_t(supplied)));
        return false;
    }
    const EngineScriptingClasses& engine = GetCommonScriptingClasses();
    for (int i = 0; i < declared; ++i)
    {
        MonoType* type = scripting_method_get_nth_argument_type(method, i);
        const int code = TypeCodeOf(type);
        MonoClass* klass = scripting_class_from_type(type);
        // Reached only when one argument is missing, and then at the last declared parameter.
        // Nothing is written for it, since the receiver fills it in without reading the stream.
        // This test must come before the array access below, which would otherwise go past the
        // end.
        if (i == supplied)
        {
            if (code == kTypeValueType && klass == engine.networkMessageInfo)
                return true;
            ErrorWithView(&view, Format("Sending RPC '%s' failed because the number of supplied parameters doesn't match the RPC declaration. "
                                        "Expected %d but got %zd parameters.",
                                        name, declared, size_t(supplied)));
            return false;
        }
        // The arguments arrive as an array of object references, so numbers and structs are boxed.
        // A null has no class to compare and no value to unbox.
        MonoObject* argument = static_cast<MonoObject*>(scripting_array_get_pointer(arguments, size_t(i)));
        if (argument == nullptr)
        {
            ErrorWithView(&view, Format("Sending RPC failed because '%s' parameter %d was null", name, i));
            return false;
        }
        MonoClass* argumentClass = scripting_object_get_class(argument);
        const int argumentCode = TypeCodeOfClass(argumentClass);
        // Equal codes are enough for the simple kinds, but structs also need equal classes: a
        // Vector3 given for a Quaternion has the same code and is caught by the second test.
        if (argumentCode != code || (code == kTypeValueType && argumentClass != klass))
        {
            ErrorWithView(&view, Format("Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. Expected '%s' but got '%s'",
                                        name, i, NameOf(klass), NameOf(argumentClass)));
            return false;
        }
        // Strings and arrays are references themselves and have no boxed value to unbox.
        const void* data = code == kTypeString || code == kTypeArray ? nullptr : mono_object_unbox(argument);
        // Inside this switch, continue moves on to the next parameter, while break leads to the
        // error for unsupported kinds below it.
        switch (code)
        {
        case kTypeBoolean:
            // A boolean takes a single bit, so what follows it in the stream need not start on a
            // byte boundary.
            if (write)
                stream.WriteBit(*static_cast<const uint8_t*>(data) != 0);
            continue;
        case kTypeInt32:
        case kTypeSingle:
            if (write)
            {
                uint32_t bits;
                std::memcpy(&bits, data, 4);
                stream.Write(bits);  // a float's bits in network order are the float in network order
            }
            continue;
        case kTypeString:
            if (write)
                WriteRPCString(stream, reinterpret_cast<MonoString*>(argument));
            continue;
        case kTypeValueType:
            if (IsSupportedValueClass(klass))
            {
                if (write)
                    WriteValue(stream, klass, data);
                continue;
            }
            break;
        case kTypeArray:
        {
            MonoClass* element = mono_class_get_element_class(argumentClass);
            if (!IsSupportedArrayElement(element))
                break;
            if (write)
            {
                MonoArray* array = reinterpret_cast<MonoArray*>(argument);
                // The element count goes first so that the receiver can size its array. A Vector3
                // array of length 2 becomes the count 2 and then 24 raw bytes; an empty array is
                // the count 0 alone.
                const int32_t count = static_cast<int32_t>(scripting_array_length(array));
                const size_t size = size_t(mono_array_element_size(argumentClass));
                stream.Write(count);
                if (count > 0)
                    stream.WriteBytes(scripting_array_element_address(array, 0, size), size * size_t(count));
            }
            continue;
        }
        default:
            break;
        }
        ErrorWithView(&view, Format("Sending RPC failed because '%s' parameter %d (%s) is not supported.", name, i, NameOf(klass)));
        return false;
    }
    return true;
}

namespace
{
// Runs `call` for every script of the object that declares the method, in component order; false
// as soon as a lookup or a call fails. `found` tells whether any script declared it.
template<class Call>
bool ForEachScriptWithRPC(GameObject& gameObject, const char* name, NetworkView& view, bool& found, Call&& call)
{
    found = false;
    // The loop indexes the live component list, so the callback must not run scripts that could
    // change it. InvokeRPCOnGameObject does run them and therefore works from a list of instance
    // ids instead.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != kClassIDMonoBehaviour)
            continue;
        ScriptingMethodMono method;
        const int result = FindRPCMethod(gameObject.GetComponentAtIndex(i), name, view, method);
        if (result < 0)
            return false;
        if (result == 0)
            continue;
        // Taken before found is set, so it is true for exactly one script, the first that declares
        // the method.
        const bool first = !found;
        found = true;
        if (!call(method, static_cast<MonoBehaviour&>(gameObject.GetComponentAtIndex(i)), first))
            return false;
    }
    return true;
}
}  // namespace

// Scripts may declare the method differently as long as one block suits them all. For a call with
// one int, a method taking (int) and one taking (int, NetworkMessageInfo) both pass, and the int
// is written once. A single script that refuses the arguments fails the whole call, even after the
// block has been written.
bool CheckAndPackRPC(GameObject& gameObject, const char* name, BitStream& stream, MonoArray* arguments, NetworkView& view)
{
    // The parameters are written once, for the first script, and checked against every later one.
    bool found = false;
    if (!ForEachScriptWithRPC(gameObject, name, view, found, [&](ScriptingMethodMono method, MonoBehaviour&, bool first) {
            return PackRPCParameters(method, stream, arguments, view, first);
        }))
        return false;
    if (!found)
        ErrorWithView(&view, Format("RPC call failed because the function '%s' does not exist in the any script attached to'%s'", name,
                                    gameObject.GetName()));
    return found;
}

namespace
{
// Where an invocation's values live for the call; every slot is as large as the largest value kind.
struct ArgumentSlot
{
    // Values are copied in with memcpy and no size check, so a new struct kind larger than 24
    // bytes needs a larger slot first.
    alignas(8) uint8_t bytes[24];
};

enum class ArrivingArguments
{
    kRead,
    // Covers a declaration with too many or unsupported parameters as well as a block that ends
    // too early.
    kMismatched,
    kNonFinite
};

// Reads an arriving call's parameters by the method's declaration into `arguments` (the values
// into `storage`, one slot per parameter).
ArrivingArguments ReadRPCArguments(ScriptingMethodMono method, BitStream& stream, const SystemAddress& sender, const NetworkViewID& viewID,
                                   uint64_t timestamp, ScriptingArguments& arguments, ArgumentSlot* storage)
{
    // The storage has kMaxArguments slots, so this limit has to be tested before the loop writes
    // to them.
    const int declared = scripting_method_get_argument_count(method);
    if (declared > ScriptingArguments::kMaxArguments)
        return ArrivingArguments::kMismatched;
    const EngineScriptingClasses& engine = GetCommonScriptingClasses();
    NetworkManager* manager = GetNetworkManagerPtr();
    // Strings and arrays are read from the stream directly and the other kinds through this
    // packer. Both advance the same stream, so the parameters must be taken strictly in
    // declaration order.
    BitstreamPacker packer(stream, true);
    bool mismatched = false;
    // Unlike a mismatch, a value that is not finite does not stop the loop. The rest is still
    // read, and a mismatch found later takes precedence in the result.
    bool nonFiniteArray = false;
    for (int i = 0; i < declared && !mismatched; ++i)
    {
        MonoType* type = scripting_method_get_nth_argument_type(method, i);
        const int code = TypeCodeOf(type);
        MonoClass* klass = scripting_class_from_type(type);
        void* slot = storage[i].bytes;
        switch (code)
        {
        case kTypeBoolean:
        {
            bool value = false;
            packer.Serialize(value);
            arguments.AddBoolean(value);
            break;
        }
        case kTypeInt32:
        {
            int32_t value = 0;
            packer.Serialize(value);
            arguments.AddInt(value);
            break;
        }
        case kTypeSingle:
        {
            float value = 0.0f;
            packer.Serialize(value);
            arguments.AddFloat(value);
            break;
        }
        case kTypeString:
        {
            // A string that cannot be decoded reaches the script as null and does not by itself
            // refuse the call.
            QorvaStr text;
            if (StringCompressor::Instance().DecodeString(text, kRPCStringBytes, stream))
                arguments.AddString(text);
            else
                arguments.AddObject(nullptr);
            break;
        }
        case kTypeValueType:
            if (klass == engine.networkMessageInfo)
            {
                // Consumes no bits of the block. The timestamp is divided by 1000, so 2500 reaches
                // the script as 2.5.
                NetworkMessageInfo info = {double(timestamp) / 1000.0, SenderIndex(manager, sender), viewID};
                std::memcpy(slot, &info, sizeof(info));
                arguments.AddStruct(slot);
            }
            else if (IsSupportedValueClass(klass))
            {
                if (klass == engine.networkPlayer)
                {
                    int32_t index = 0;
                    packer.Serialize(index);
                    // The struct goes into this parameter's own slot, because the local value is
                    // gone before the method is invoked.
                    std::memcpy(slot, &index, 4);
                }
                else if (klass == engine.networkViewID)
                {
                    NetworkViewID id;
                    packer.Serialize(id);
                    std::memcpy(slot, &id, sizeof(id));
                }
                else if (klass == engine.vector3)
                {
                    Vector3f v(0.0f, 0.0f, 0.0f);
                    packer.Serialize(v);
                    std::memcpy(slot, &v, sizeof(v));
                }
                else
                {
                    Quaternionf q(0.0f, 0.0f, 0.0f, 1.0f);
                    packer.Serialize(q);
                    std::memcpy(slot, &q, sizeof(q));
                }
                arguments.AddStruct(slot);
            }
            else
                mismatched = true;
            break;
        case kTypeArray:
        {
            MonoClass* element = mono_class_get_element_class(klass);
            int32_t count = 0;
            if (!IsSupportedArrayElement(element) || !stream.Read(count))
            {
                mismatched = true;
                break;
            }
            // The element class yields the size that the sender took from the array class, 12 for
            // Vector3. A count of 3 then needs 3 * 12 * 8 = 288 unread bits. The product is formed
            // in 64 bits, so a huge count cannot wrap around to a small one.
            const size_t size = size_t(mono_class_array_element_size(element));
            // The count comes from the peer: it must fit in what is left of the message.
            if (count < 0 || uint64_t(count) * size * 8 > stream.GetNumberOfUnreadBits())
            {
                mismatched = true;
                break;
            }
            // Allocated only after the count has passed the test above, which bounds the array by
            // what the message can still hold.
            MonoArray* array = scripting_array_new(element, size, size_t(count));
            if (count > 0 && !stream.ReadBytes(scripting_array_element_address(array, 0, size), size * size_t(count)))
                mismatched = true;
            // Arrays of floats, vectors and rotations hold only floats: each must be finite.
            const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
            if (!mismatched && count > 0 && (element == common.single || element == engine.vector3 || element == engine.quaternion))
            {
                // The elements are scanned as a flat run of floats: two Vector3 give 12 * 2 / 4 =
                // 6 values.
                const float* values = static_cast<const float*>(scripting_array_element_address(array, 0, size));
                for (size_t v = 0; v < size * size_t(count) / sizeof(float); ++v)
                    nonFiniteArray = nonFiniteArray || !std::isfinite(values[v]);
            }
            arguments.AddArray(array);
            break;
        }
        default:
            mismatched = true;
            break;
        }
    }
    // Failed packer reads are gathered and tested once here, so the arguments may hold unusable
    // values until this point. Callers may use them only after kRead.
    if (!packer.IsOk() || mismatched)
        return ArrivingArguments::kMismatched;
    // A peer's number that is not finite would land in positions and rotations: the call is refused.
    if (packer.ReadNonFinite() || nonFiniteArray)
        return ArrivingArguments::kNonFinite;
    return ArrivingArguments::kRead;
}

// Logs why an arriving call's parameters were refused; false when they were.
bool AcceptArguments(ArrivingArguments read, ScriptingMethodMono method, MonoBehaviour& script, NetworkView* view)
{
    if (read == ArrivingArguments::kMismatched)
    {
        ErrorWithView(view, Format("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.",
                                   scripting_method_get_name(method), script.GetScriptClassName().c_str()));
        return false;
    }
    if (read == ArrivingArguments::kNonFinite)
    {
        ErrorWithView(view, Format("Refused the arriving RPC '%s' of '%s' because an argument is not finite.", scripting_method_get_name(method),
                                   script.GetScriptClassName().c_str()));
        return false;
    }
    return true;
}
}  // namespace

bool InvokeRPC(ScriptingMethodMono method, MonoBehaviour& script, BitStream& stream, const SystemAddress& sender,
               const NetworkViewID& viewID, uint64_t timestamp, NetworkView* view)
{
    // Must stay alive until Invoke has returned, since the struct arguments refer to these slots.
    // That is why it belongs to this function and not to ReadRPCArguments.
    ArgumentSlot storage[ScriptingArguments::kMaxArguments] = {};
    ScriptingInvocation invocation(script.GetInstance(), method);
    invocation.objectInstanceIDContextForException = script.GetInstanceID();
    invocation.checkArguments = false;
    // All parameters are decoded before the script runs, so a refused call has no effect on it.
    if (!AcceptArguments(ReadRPCArguments(method, stream, sender, viewID, timestamp, invocation.arguments, storage), method, script, view))
        return false;
    if (scripting_thread_current() == nullptr)
    {
        ErrorString("Thread is not attached to scripting runtime");
        return true;
    }
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    // A script that throws counts as a failed call, and InvokeRPCOnGameObject then leaves out the
    // scripts after it.
    if (exception != nullptr)
        return false;
    MonoType* returnType = scripting_method_get_return_type(method);
    CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    // Only a method declared to return exactly IEnumerator is continued as a coroutine; other
    // results are dropped.
    if (result != nullptr && returnType != nullptr && scripting_class_from_type(returnType) == common.iEnumerator)
        script.StartCoroutineFromMethodResult(method, result);
    return true;
}

bool InvokeRPCOnGameObject(GameObject& gameObject, const char* name, BitStream& stream, const SystemAddress& sender,
                           const NetworkViewID& viewID, uint64_t timestamp, NetworkView& view)
{
    // The calls run scripts, which may destroy the object, its view or its other scripts: the
    // scripts are taken by instance id before the first call, and the object, the view and each
    // script are looked up again before they are used (the view id is copied, as the caller's may
    // live in the view).
    const int objectID = gameObject.GetInstanceID();
    const int viewInstanceID = view.GetInstanceID();
    const NetworkViewID id = viewID;
    const QorvaStr objectName = gameObject.GetName();
    std::vector<int> scripts;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentClassIDAtIndex(i) == kClassIDMonoBehaviour)
            scripts.push_back(gameObject.GetComponentAtIndex(i).GetInstanceID());
    // Each script decodes the same block, so the read offset goes back here before every
    // invocation. Without that, the second script would start reading behind the first one's
    // parameters.
    const uint32_t start = stream.GetReadOffset();
    bool found = false;
    for (int scriptID : scripts)
    {
        GameObject* object = dynamic_cast<GameObject*>(Object::IDToPointer(objectID));
        NetworkView* liveView = dynamic_cast<NetworkView*>(Object::IDToPointer(viewInstanceID));
        // The object or its view is gone. The call still counts as delivered if an earlier script
        // declared the method.
        if (object == nullptr || liveView == nullptr)
            return found;
        auto* script = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(scriptID));
        // A script that was destroyed or no longer belongs to this object is passed over, and the
        // remaining ones still get the call.
        if (script == nullptr || script->GetGameObjectPtr() != object)
            continue;
        ScriptingMethodMono method;
        const int result = FindRPCMethod(*script, name, *liveView, method);
        if (result < 0)
            return false;
        if (result == 0)
            continue;
        found = true;
        stream.SetReadOffset(start);
        // Scripts that already ran are not undone when a later one refuses the parameters or
        // throws.
        if (!InvokeRPC(method, *script, stream, sender, id, timestamp, liveView))
            return false;
    }
    // The view may have been destroyed by now, so it is looked up once more; a null result is
    // logged with id 0.
    if (!found)
        ErrorWithView(dynamic_cast<NetworkView*>(Object::IDToPointer(viewInstanceID)),
                      Format("RPC call failed because the function '%s' does not exist in any script attached to'%s'", name, objectName.c_str()));
    return found;
}

bool CheckArrivingRPC(GameObject& gameObject, const char* name, BitStream& stream, const SystemAddress& sender, const NetworkViewID& viewID,
                      uint64_t timestamp, NetworkView& view)
{
    // Lookup failures are left to the invocation, which reports them.
    MonoClass* rpc = GetCommonScriptingClasses().rpc;
    const uint32_t start = stream.GetReadOffset();
    // Stays true when no script declares the method, so such a call passes this check and is
    // reported by InvokeRPCOnGameObject. The first refusal ends the loop, which leaves one logged
    // error for each call.
    bool accepted = true;
    for (int i = 0; i < gameObject.GetComponentCount() && accepted; ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != kClassIDMonoBehaviour)
            continue;
        MonoBehaviour& script = static_cast<MonoBehaviour&>(gameObject.GetComponentAtIndex(i));
        if (script.GetInstance() == nullptr)
            continue;
        // Asks the script directly instead of through FindRPCMethod, which would log the lookup
        // errors that the invocation logs again.
        ScriptingMethodMono method = script.FindMethod(name);
        if (!method || rpc == nullptr || !scripting_method_has_attribute(method, rpc))
            continue;
        stream.SetReadOffset(start);
        // Fresh for each script, as declarations may differ. The decoded values are thrown away;
        // only the verdict counts.
        ArgumentSlot storage[ScriptingArguments::kMaxArguments] = {};
        ScriptingArguments arguments;
        accepted = AcceptArguments(ReadRPCArguments(method, stream, sender, viewID, timestamp, arguments, storage), method, script, &view);
    }
    // Also needed after a refusal or a partial read, so that the caller can go on to invoke or
    // forward the same block.
    stream.SetReadOffset(start);
    return accepted;
}

// The managed stream is a thin handle: the script's reads and writes go to the caller's packer,
// and changes are reported through the packer's own flag. False means either that nothing changed
// or that the callback could not run, for example on an inactive object.
bool InvokeSerializeNetworkView(MonoBehaviour& script, BitstreamPacker& packer, const NetworkMessageInfo& info)
{
    GameObject* gameObject = script.GetGameObjectPtr();
    MonoObject* instance = script.GetInstance();
    ScriptingMethodMono method = script.GetMethod(kSerializeNetView);
    MonoClass* bitStreamClass = GetCommonScriptingClasses().bitStream;
    if (gameObject == nullptr || !gameObject->IsActive() || instance == nullptr || !method || bitStreamClass == nullptr)
        return false;
    MonoObject* stream = scripting_object_new(bitStreamClass);
    BitstreamPacker* pointer = &packer;
    // Puts the packer's address straight into the managed object's memory. The packer stays the
    // caller's and is only lent for the call.
    std::memcpy(reinterpret_cast<char*>(stream) + kBitStreamPointerOffset, &pointer, sizeof(pointer));
    ScriptingInvocation invocation(instance, method);
    invocation.objectInstanceIDContextForException = script.GetInstanceID();
    invocation.checkArguments = false;
    invocation.arguments.AddObject(stream);
    NetworkMessageInfo copy = info;
    // The info parameter is optional: a method with two parameters gets a copy of it, one with a
    // single parameter gets just the stream.
    if (scripting_method_get_argument_count(method) == 2)
        invocation.arguments.AddStruct(&copy);
    invocation.Invoke();
    // A BitStream the script kept refers to nothing from now on.
    pointer = nullptr;
    // Without this, a script that stored the stream in a field would later reach a packer that may
    // no longer exist.
    std::memcpy(reinterpret_cast<char*>(stream) + kBitStreamPointerOffset, &pointer, sizeof(pointer));
    return packer.HasChanged();
}

void InvokeNetworkInstantiate(MonoBehaviour& script, const SystemAddress& sender, uint64_t timestamp)
{
    ScriptingMethodMono method = script.GetMethod(kNetworkInstantiate);
    if (!method || script.GetInstance() == nullptr)
        return;
    // There is no parameter block for this callback. A method without parameters or with just a
    // NetworkMessageInfo works, because neither takes bits from the stream.
    BitStream empty;
    InvokeRPC(method, script, empty, sender, NetworkViewID::Unassigned(), timestamp, nullptr);
}

// Reads back the field that InvokeSerializeNetworkView fills and clears. Callers must expect null,
// both for a null object and for a stream kept beyond its callback.
BitstreamPacker* GetManagedBitStreamPacker(MonoObject* bitStream)
{
    BitstreamPacker* pointer = nullptr;
    if (bitStream != nullptr)
        std::memcpy(&pointer, reinterpret_cast<char*>(bitStream) + kBitStreamPointerOffset, sizeof(pointer));
    return pointer;
}
