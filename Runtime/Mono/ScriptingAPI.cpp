/*
 * Engine calls into the managed runtime pass through here, and most are a direct forward; the real
 * logic is in object creation, constructor calls and thread attachment. Creating an object looks
 * up a per-thread table of class facts, allocates from the cached runtime table, and may then run
 * the constructor, first through the runtime's invoke and later through a cached thunk. Two
 * generation counters make every thread drop its remembered answers without visiting those
 * threads. Threads join the runtime either through counted slots or through a scoped visit, and
 * shutdown closes the gate on visits before the runtime goes away.
 */
#include "Mono/ScriptingAPI.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingRuntime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <sys/syscall.h>

namespace
{
// What making objects and arrays of a class needs, found once per thread and class: the default
// constructor and, once the class is known to be initialised, its native thunk; the runtime table
// of the class's one-dimensional array class. Each thread keeps its own small table, so nothing
// is locked; a class that shares a slot with another is simply found again. Entries of an earlier
// runtime (a generation ago) are never used.
struct ScriptingClassFacts
{
    // kUnknown means no search has been recorded yet, kNone that a search found no default
    // constructor, kInvokeFirst that one is known but has not yet come back without an exception,
    // and kThunkReady that constructorThunk may be called.
    enum ConstructorState : uint8_t { kUnknown, kNone, kInvokeFirst, kThunkReady };
    MonoClass* klass;
    uint32_t generation;
    ConstructorState constructorState;
    MonoMethod* constructor;
    void* constructorThunk;
    // Both tables belong to the domain that was current when they were made. The domain is not
    // part of the slot's key, so they hold only until the generation moves on.
    MonoVTable* objectTable;
    MonoVTable* arrayTable;
};

constexpr uintptr_t kClassFactSlots = 64;
// With constinit and a zeroed table there is no first-use initialisation check, and the
// initial-exec model reaches the table at a fixed offset from the thread pointer rather than
// through a look-up call.
__attribute__((tls_model("initial-exec"))) constinit thread_local ScriptingClassFacts tClassFacts[kClassFactSlots]{};
// Starts at 1 so that a zeroed slot, whose generation is 0, does not pass for a filled one.
std::atomic<uint32_t> gClassFactsGeneration{1};

// Returns the slot for klass, wiping it first if it holds another class or an older generation.
// The reference is good only until the next look-up on this thread that lands on the same slot, so
// callers look the slot up again after calling into the runtime.
ScriptingClassFacts& ClassFactsFor(MonoClass* klass)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(klass);
    // The low three bits are dropped because they carry little for aligned pointers, and higher
    // bits are mixed in. For example, key 0x1000 gives 0x200 ^ 0x4 = 0x204, and masking with 63
    // picks slot 4.
    ScriptingClassFacts& facts = tClassFacts[((key >> 3) ^ (key >> 10)) & (kClassFactSlots - 1)];
    const uint32_t generation = gClassFactsGeneration.load(std::memory_order_relaxed);
    if (facts.klass != klass || facts.generation != generation)
        facts = ScriptingClassFacts{klass, generation, ScriptingClassFacts::kUnknown, nullptr, nullptr, nullptr, nullptr};
    return facts;
}

// The runtime table of klass in the current domain, or null when the runtime cannot make it (the
// caller then takes mono_object_new, which reports as before).
MonoVTable* ObjectTableFor(MonoClass* klass)
{
    ScriptingClassFacts& facts = ClassFactsFor(klass);
    if (facts.objectTable != nullptr)
        return facts.objectTable;
    MonoVTable* table = mono_class_vtable(mono_domain_get(), klass);
    // Looked up afresh because the runtime call in between could have led to another class taking
    // the slot. A null table is stored too, but it reads as not yet found, so the next call tries
    // again.
    ClassFactsFor(klass).objectTable = table;
    return table;
}

// The runtime table of elementClass's one-dimensional array class in the current domain, or null
// when the runtime cannot make it (the caller then takes mono_array_new, which reports as before).
MonoVTable* ArrayTableFor(MonoClass* elementClass)
{
    if (elementClass == nullptr)
        return nullptr;
    ScriptingClassFacts& facts = ClassFactsFor(elementClass);
    if (facts.arrayTable != nullptr)
        return facts.arrayTable;
    MonoClass* arrayClass = mono_array_class_get(elementClass, 1);
    MonoVTable* table = arrayClass != nullptr ? mono_class_vtable(mono_domain_get(), arrayClass) : nullptr;
    // The fact is filed under the element class, not the array class, so one slot serves both
    // creating objects of a class and creating arrays of it.
    ClassFactsFor(elementClass).arrayTable = table;
    return table;
}
} // namespace

// Nothing is cleared here: each thread finds the mismatch and wipes a slot when it next looks it
// up. Relaxed order is enough because the counter publishes no other data.
void ForgetScriptingClassFacts() { gClassFactsGeneration.fetch_add(1, std::memory_order_relaxed); }

// Builds the handle and settles isInstance once, so later checks need no signature look-up. The
// result is a null handle for a null method or for one whose signature cannot be loaded, so
// callers must test it.
ScriptingMethodMono scripting_method_handle_for(MonoMethod* method)
{
    ScriptingMethodMono handle;
    if (method == nullptr)
        return handle;
    MonoMethodSignature* signature = mono_method_signature(method);
    if (signature == nullptr)
    {
        // A missing signature usually means that a type it mentions failed to load. The loader's
        // pending error is turned into a managed exception so that it is logged like any other.
        void* error = mono_loader_get_last_error();
        if (error != nullptr)
            Scripting::LogManagedException(reinterpret_cast<MonoObject*>(mono_loader_error_prepare_exception(error)), 0, nullptr);
        return handle;
    }
    handle.method = method;
    handle.isInstance = mono_signature_is_instance(signature) != 0;
    return handle;
}

const char* scripting_method_get_name(ScriptingMethodMono method) { return mono_method_get_name(method.method); }

// Counts declared parameters only; the object an instance method runs on is not included. The
// handle must not be null.
int scripting_method_get_argument_count(ScriptingMethodMono method)
{
    return static_cast<int>(mono_signature_get_param_count(mono_method_signature(method.method)));
}

MonoType* scripting_method_get_return_type(ScriptingMethodMono method)
{
    return mono_signature_get_return_type(mono_method_signature(method.method));
}

MonoType* scripting_method_get_nth_argument_type(ScriptingMethodMono method, int n)
{
    if (n < 0)
        return nullptr;
    MonoMethodSignature* signature = mono_method_signature(method.method);
    void* iterator = nullptr;
    MonoType* type = nullptr;
    // The runtime offers parameters only through an iterator, so reaching index n takes n + 1
    // steps: n = 2 makes three calls and keeps the third answer. An index past the last parameter
    // ends in null.
    for (int i = 0; i <= n; ++i)
        type = mono_signature_get_params(signature, &iterator);
    return type;
}

MonoClass* scripting_method_get_class(ScriptingMethodMono method) { return mono_method_get_class(method.method); }

bool scripting_method_has_attribute(ScriptingMethodMono method, MonoClass* attributeClass)
{
    if (method.method == nullptr || attributeClass == nullptr)
        return false;
    MonoCustomAttrInfo* info = mono_custom_attrs_from_method(method.method);
    if (info == nullptr)
        return false;
    bool has = mono_custom_attrs_has_attr(info, attributeClass) != 0;
    // The attribute info is the caller's to free, so the answer is taken out of it first.
    mono_custom_attrs_free(info);
    return has;
}

// Resolves the override that the object's own class would run for this method. The handle is built
// anew for the method found, so it carries that method's own data.
ScriptingMethodMono scripting_object_get_virtual_method(MonoObject* object, ScriptingMethodMono method)
{
    if (object == nullptr || method.method == nullptr)
        return ScriptingMethodMono();
    return scripting_method_handle_for(mono_object_get_virtual_method(object, method.method));
}

// The target is null for static methods. With a null exception pointer the runtime does not catch
// a managed exception for the caller, so pass one wherever the script may throw.
MonoObject* scripting_method_invoke(ScriptingMethodMono method, MonoObject* target, ScriptingArguments& arguments,
                                    MonoObject** exception)
{
    return mono_runtime_invoke(method.method, target, arguments.InMonoFormat(), exception);
}

MonoObject* scripting_method_invoke_no_arguments(ScriptingMethodMono method, MonoObject* target, MonoObject** exception)
{
    return mono_runtime_invoke(method.method, target, nullptr, exception);
}

namespace
{
// Applies all the filters except kMethodDontSearchBaseClasses, which is for the caller's loop. A
// parameterCount of -1 accepts any count. Flags combine: 1 | 4 = 5 accepts only instance methods
// without parameters, while 1 | 2 = 3 matches nothing, since a method cannot be both instance and
// static.
bool MethodMatches(MonoMethod* method, const char* name, int parameterCount, int flags)
{
    if (std::strcmp(mono_method_get_name(method), name) != 0)
        return false;
    MonoMethodSignature* signature = mono_method_signature(method);
    if (signature == nullptr)
        return false;
    int count = static_cast<int>(mono_signature_get_param_count(signature));
    if (parameterCount != -1 && count != parameterCount)
        return false;
    // Generic method definitions cannot be called; instantiated ones can.
    if (!qorva_mono_method_is_inflated(method) && qorva_mono_method_is_generic(method))
        return false;
    if (flags & (kMethodInstanceOnly | kMethodStaticOnly | kMethodWithoutParameters))
    {
        bool isInstance = mono_signature_is_instance(signature) != 0;
        if ((flags & kMethodStaticOnly) && isInstance)
            return false;
        if ((flags & kMethodInstanceOnly) && !isInstance)
            return false;
        if ((flags & kMethodWithoutParameters) && count != 0)
            return false;
    }
    return true;
}
} // namespace

// Walks from klass up through its parents, so a method in a derived class hides a matching one in
// its base. Within one class the first match in the runtime's order wins, which matters for
// overloads when parameterCount is -1. A null class or no match gives a null handle.
ScriptingMethodMono scripting_class_find_method_with_flags(MonoClass* klass, const char* name, int parameterCount, int flags)
{
    for (MonoClass* current = klass; current != nullptr; current = mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(current, &iterator))
            if (MethodMatches(method, name, parameterCount, flags))
                return scripting_method_handle_for(method);
        if (flags & kMethodDontSearchBaseClasses)
            break;
    }
    return ScriptingMethodMono();
}

ScriptingMethodMono scripting_class_get_method_from_name(MonoClass* klass, const char* name, int parameterCount)
{
    return scripting_class_find_method_with_flags(klass, name, parameterCount, 0);
}

void scripting_class_get_methods(MonoClass* klass, std::vector<ScriptingMethodMono>& methods)
{
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        ScriptingMethodMono handle = scripting_method_handle_for(method);
        // Methods whose signature cannot be read are left out, so the list may be shorter than the
        // class's own method list.
        if (handle)
            methods.push_back(handle);
    }
}

void scripting_class_get_fields(MonoClass* klass, std::vector<MonoClassField*>& fields)
{
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        fields.push_back(field);
}

void scripting_class_get_nested_types(MonoClass* klass, std::vector<MonoClass*>& types)
{
    void* iterator = nullptr;
    while (MonoClass* nested = mono_class_get_nested_types(klass, &iterator))
        types.push_back(nested);
}

const char* scripting_class_get_name(MonoClass* klass) { return mono_class_get_name(klass); }
const char* scripting_class_get_namespace(MonoClass* klass) { return mono_class_get_namespace(klass); }
const char* scripting_class_get_assembly_name(MonoClass* klass) { return mono_image_get_name(mono_class_get_image(klass)); }
MonoImage* scripting_class_get_image(MonoClass* klass) { return mono_class_get_image(klass); }
MonoClass* scripting_class_get_parent(MonoClass* klass) { return mono_class_get_parent(klass); }
MonoClass* scripting_class_get_nesting_type(MonoClass* klass) { return mono_class_get_nesting_type(klass); }
MonoType* scripting_class_get_type(MonoClass* klass) { return mono_class_get_type(klass); }

MonoObject* scripting_class_get_object(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoType* type = mono_class_get_type(klass);
    if (type == nullptr)
        return nullptr;
    // This is the managed System.Type object for the class, made for or fetched from the current
    // domain.
    return reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), type));
}

uint32_t scripting_class_get_flags(MonoClass* klass) { return mono_class_get_flags(klass); }
MonoClassField* scripting_class_get_field_from_name(MonoClass* klass, const char* name) { return mono_class_get_field_from_name(klass, name); }
MonoClass* scripting_class_from_name(MonoImage* image, const char* nameSpace, const char* name) { return mono_class_from_name(image, nameSpace, name); }
bool scripting_class_is_valuetype(MonoClass* klass) { return mono_class_is_valuetype(klass) != 0; }
bool scripting_class_is_enum(MonoClass* klass) { return mono_class_is_enum(klass) != 0; }
bool scripting_class_is_abstract(MonoClass* klass) { return mono_qorva_class_is_abstract(klass) != 0; }
bool scripting_class_is_interface(MonoClass* klass) { return mono_qorva_class_is_interface(klass) != 0; }
bool scripting_class_is_generic(MonoClass* klass) { return mono_class_is_generic(klass) != 0; }
bool scripting_class_is_inflated(MonoClass* klass) { return mono_class_is_inflated(klass) != 0; }

// The last argument of 1 makes implemented interfaces count as bases; the variant below passes 0
// and follows the parent chain only. A null on either side answers false.
bool scripting_class_is_subclass_of(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && mono_class_is_subclass_of(klass, base, 1) != 0;
}

bool scripting_class_is_subclass_of_no_interfaces(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && mono_class_is_subclass_of(klass, base, 0) != 0;
}

// Mono's figure includes the object header, even for value types, so it is not the size of the
// fields alone.
int scripting_class_instance_size(MonoClass* klass) { return mono_class_instance_size(klass); }

bool scripting_class_has_attribute(MonoClass* klass, MonoClass* attributeClass)
{
    if (klass == nullptr || attributeClass == nullptr)
        return false;
    MonoCustomAttrInfo* info = mono_custom_attrs_from_class(klass);
    if (info == nullptr)
        return false;
    bool has = mono_custom_attrs_has_attr(info, attributeClass) != 0;
    mono_custom_attrs_free(info);
    return has;
}

void scripting_class_set_native_class_id(MonoClass* klass, int classID, bool isSealed)
{
    // Bit 0 is set in every stored value, bit 1 marks a sealed class, and the ID starts at bit 2.
    // ID 5 gives 20 | 1 = 21, or 23 when sealed. Because of bit 0, even ID 0 stores a non-null
    // value, which tells it from a class with no data set.
    intptr_t value = (static_cast<intptr_t>(classID) << 2) | 1 | (isSealed ? 2 : 0);
    mono_class_set_userdata(klass, reinterpret_cast<void*>(value));
}

MonoClass* scripting_class_from_type(MonoType* type) { return mono_class_from_mono_type(type); }

MonoClass* scripting_class_from_system_type(MonoObject* systemType)
{
    if (systemType == nullptr)
        return nullptr;
    // On a 64-bit runtime the object header takes two pointers, 16 bytes, and the type handle of a
    // System.Type object comes right after it. This is a raw read with no class check, so
    // systemType must really be such an object.
    MonoType* type = *reinterpret_cast<MonoType**>(reinterpret_cast<char*>(systemType) + 16);
    return type ? mono_class_from_mono_type(type) : nullptr;
}

MonoImage* scripting_get_corlib() { return mono_get_corlib(); }

// Answers the class of the field's type, not the class that declares the field.
MonoClass* scripting_field_get_class(MonoClassField* field) { return mono_class_from_mono_type(mono_field_get_type(field)); }
int scripting_type_get_type(MonoType* type) { return mono_type_get_type(type); }
MonoClass* scripting_type_get_class(MonoType* type) { return mono_type_get_class(type); }

MonoClass* scripting_object_get_class(MonoObject* object) { return mono_object_get_class(object); }
// Allocates only: no constructor runs, so the fields hold zeros until one of the constructor calls
// below is made. A null class gives null.
MonoObject* scripting_object_new(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    if (MonoVTable* table = ObjectTableFor(klass))
        return mono_object_new_specific(table);
    return mono_object_new(mono_domain_get(), klass);
}

MonoObject* scripting_object_new_attached(MonoClass* klass, Object* nativeObject)
{
    MonoObject* object = scripting_object_new(klass);
    if (object == nullptr)
        return nullptr;
    // Callers must go on with the object returned here, not with the one passed in.
    return Scripting::AttachWrapperToObject(object, nativeObject);
}

// The object is returned even when its constructor threw, so check the exception as well as the
// result. When no object could be made, the exception is not written at all and should be null
// beforehand.
MonoObject* scripting_object_new_constructed(MonoClass* klass, MonoObject** exception)
{
    MonoObject* object = scripting_object_new(klass);
    if (object != nullptr)
        InvokeDefaultConstructor(object, exception);
    return object;
}

// The native object is attached before the constructor runs, so constructor code can already reach
// it.
MonoObject* scripting_object_new_attached_constructed(MonoClass* klass, Object* nativeObject, MonoObject** exception)
{
    MonoObject* object = scripting_object_new_attached(klass, nativeObject);
    if (object != nullptr)
        InvokeDefaultConstructor(object, exception);
    return object;
}

void scripting_object_call_default_constructor(MonoObject* object, MonoObject** exception)
{
    InvokeDefaultConstructor(object, exception);
}

void scripting_object_call_default_constructor_logged(MonoObject* object) { InvokeDefaultConstructorLogged(object); }

namespace
{
MonoString* EmptyString() { return mono_string_new_len(mono_domain_get(), "", 0); }
// Lets engine code count on getting a string object even where the runtime hands back null.
MonoString* EmptyWhenNull(MonoString* string) { return string ? string : EmptyString(); }
} // namespace

// The runtime reads its text argument unchecked (a null one is a crash inside its conversion), and
// an empty buffer's address may well be null: no text or no length makes the empty string.
MonoString* scripting_string_new(const char* text) { return text != nullptr ? EmptyWhenNull(mono_string_new_wrapper(text)) : EmptyString(); }

// The length is in UTF-8 bytes, not characters, and the text needs no terminating zero.
MonoString* scripting_string_new_len(const char* text, uint32_t length)
{
    if (text == nullptr || length == 0)
        return EmptyString();
    return EmptyWhenNull(mono_string_new_len(mono_domain_get(), text, length));
}

// The text passes as a C string, so a zero byte inside it ends the managed string there;
// scripting_string_new_len keeps to a given length instead.
MonoString* scripting_string_new_std(const QorvaStr& text) { return scripting_string_new(text.c_str()); }

MonoString* scripting_string_new_utf16(const uint16_t* text)
{
    return text != nullptr ? EmptyWhenNull(mono_string_from_utf16(const_cast<gunichar2*>(text))) : EmptyString();
}

// The element size goes unused because the runtime takes it from the class. The count is in
// elements, not bytes.
MonoArray* scripting_array_new(MonoClass* elementClass, size_t, size_t count)
{
    if (MonoVTable* table = ArrayTableFor(elementClass))
        return mono_array_new_specific(table, count);
    return mono_array_new(mono_domain_get(), elementClass, count);
}

MonoArray* scripting_array_from_pointers(void* const* pointers, size_t count, MonoClass* elementClass)
{
    MonoArray* array = scripting_array_new(elementClass, sizeof(void*), count);
    for (size_t i = 0; i < count; ++i)
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)),
                                       static_cast<MonoObject*>(pointers[i]));
    return array;
}

// The 1 asks for a pinned handle: the object stays alive and at the same address until the handle
// is freed, so each handle made here needs its scripting_gchandle_free.
ScriptingGCHandle scripting_gchandle_new(MonoObject* object) { return mono_gchandle_new(object, 1); }
// Does not keep the object alive; the 1 makes the handle track the object through finalization.
// Once the object is gone, scripting_gchandle_get_target gives null.
ScriptingGCHandle scripting_gchandle_weak_new(MonoObject* object) { return mono_gchandle_new_weakref(object, 1); }
void scripting_gchandle_free(ScriptingGCHandle handle) { mono_gchandle_free(static_cast<uint32_t>(handle)); }
MonoObject* scripting_gchandle_get_target(ScriptingGCHandle handle) { return mono_gchandle_get_target(static_cast<uint32_t>(handle)); }
int scripting_gc_max_generation() { return mono_gc_max_generation(); }
void scripting_gc_collect(int generation) { mono_gc_collect(generation); }

void* scripting_liveness_calculation_begin(MonoClass* filter, int maxObjects, void (*report)(void**, int, void*), void* userData,
                                           void (*worldStopped)(), void (*worldStarted)())
{
    // These entry points can be absent from the runtime, so all eight are checked before a walk
    // begins. The functions below then need only test the walk pointer: a non-null walk means that
    // every entry point is there. With a null walk they do nothing or answer -1, null or 0.
    if (mono_qorva_liveness_calculation_begin == nullptr || mono_qorva_liveness_calculation_end == nullptr ||
        mono_qorva_liveness_calculation_from_root == nullptr || mono_qorva_liveness_calculation_from_statics == nullptr ||
        mono_qorva_liveness_calculation_add_candidate == nullptr || mono_qorva_liveness_calculation_candidate == nullptr ||
        mono_qorva_liveness_calculation_add_candidates == nullptr || mono_qorva_liveness_calculation_take_candidates == nullptr)
        return nullptr;
    return mono_qorva_liveness_calculation_begin(filter, maxObjects, reinterpret_cast<void*>(report), userData,
                                                 reinterpret_cast<void*>(worldStopped), reinterpret_cast<void*>(worldStarted));
}

void scripting_liveness_calculation_end(void* walk)
{
    if (walk != nullptr)
        mono_qorva_liveness_calculation_end(walk);
}

void scripting_liveness_calculation_from_root(MonoObject* root, void* walk)
{
    if (walk != nullptr && root != nullptr)
        mono_qorva_liveness_calculation_from_root(root, walk);
}

void scripting_liveness_calculation_from_statics(void* walk)
{
    if (walk != nullptr)
        mono_qorva_liveness_calculation_from_statics(walk);
}

int scripting_liveness_calculation_add_candidate(MonoObject* object, void* walk)
{
    return walk != nullptr && object != nullptr ? mono_qorva_liveness_calculation_add_candidate(object, walk) : -1;
}

MonoObject* scripting_liveness_calculation_candidate(int index, void* walk)
{
    return walk != nullptr ? mono_qorva_liveness_calculation_candidate(index, walk) : nullptr;
}

int scripting_liveness_calculation_add_candidates(MonoObject* const* objects, int count, void* walk)
{
    return walk != nullptr && objects != nullptr && count > 0 ? mono_qorva_liveness_calculation_add_candidates(objects, count, walk) : -1;
}

// Collects the candidates run by run: a count of 600 is taken as 256, 256 and 88, the last run
// starting at index first + 512. Objects go straight into the caller's array, while handles pass
// through the narrow buffer. Both arrays must have room for count entries.
int scripting_liveness_calculation_take_candidates(int first, int count, MonoObject** objects, ScriptingGCHandle* pinned, void* walk)
{
    if (walk == nullptr || objects == nullptr || pinned == nullptr || count <= 0)
        return 0;
    // The runtime's handles are 32-bit: taken in runs into a buffer, then widened.
    const int kRun = 256;
    guint32 narrow[kRun];
    int found = 0;
    for (int at = 0; at < count; at += kRun)
    {
        const int n = count - at < kRun ? count - at : kRun;
        found += mono_qorva_liveness_calculation_take_candidates(first + at, n, objects + at, narrow, walk);
        // The whole run is widened, not just as many as were found, because missing entries can
        // lie anywhere in it and keep their position.
        for (int i = 0; i < n; ++i)
            pinned[at + i] = narrow[i];
    }
    return found;
}
MonoDomain* scripting_domain_get() { return mono_domain_get(); }
MonoThread* scripting_thread_current() { return mono_thread_current(); }
void scripting_add_internal_call(const char* name, const void* function) { mono_add_internal_call(name, function); }

namespace
{
// One attached thread and how many attach calls it has outstanding. A threadID of 0 marks a free
// slot, which is the state that zeroed static storage starts in.
struct AttachmentSlot
{
    uint32_t threadID;
    MonoThread* thread;
    uint32_t count;
};
const int kAttachmentSlotCount = 4;
AttachmentSlot gAttachmentSlots[kAttachmentSlotCount];
std::mutex gAttachmentLock;
// A thread found attached stays attached until a detach. The runtime's own look-up of the current
// thread costs hundreds of instructions, more than most of the calls that ask (every object
// FromJson makes asks once), so the answer is kept per thread; every detach moves the generation
// on, and each thread asks the runtime once again after one.
std::atomic<uint32_t> gAttachmentGeneration{1};
// Zero differs from the starting generation of 1, so a new thread's first question goes to the
// runtime.
thread_local uint32_t tAttachedGeneration = 0;


// The kernel's thread id is not 0 for a running thread, so it cannot be mistaken for the free
// mark.
uint32_t CurrentThreadID() { return static_cast<uint32_t>(syscall(SYS_gettid)); }
} // namespace

uint32_t AttachCurrentThreadToScripting(MonoDomain* domain)
{
    std::lock_guard<std::mutex> lock(gAttachmentLock);
    uint32_t self = CurrentThreadID();
    for (AttachmentSlot& slot : gAttachmentSlots)
    {
        if (slot.threadID == self)
        {
            // A nested attach only adds to the count; the domain passed this time is not looked
            // at. Each attach that returned non-zero needs its own detach.
            ++slot.count;
            return self;
        }
        if (slot.threadID == 0)
        {
            slot.threadID = self;
            slot.thread = mono_thread_attach(domain);
            slot.count = 1;
            return self;
        }
    }
    return 0;
}

void ForgetScriptingThreadAttachments() { gAttachmentGeneration.fetch_add(1, std::memory_order_acq_rel); }

bool DetachCurrentThreadFromScripting()
{
    // Moved on before the runtime detaches the thread, so that a remembered answer does not
    // outlive the attachment. It also happens when only the nesting count drops, which costs each
    // thread just one fresh look-up.
    ForgetScriptingThreadAttachments();
    std::lock_guard<std::mutex> lock(gAttachmentLock);
    uint32_t self = CurrentThreadID();
    for (AttachmentSlot& slot : gAttachmentSlots)
    {
        if (slot.threadID != self)
            continue;
        // Only the last of the nested detaches reaches the runtime: after two attaches the count
        // goes 2, 1, 0, and at 0 the slot is zeroed for another thread to use.
        if (--slot.count == 0)
        {
            mono_thread_detach(slot.thread);
            slot = AttachmentSlot();
        }
        return true;
    }
    return false;
}

namespace
{
// The visits gate: visits in progress, and whether new ones are let in.
std::mutex gVisitLock;
std::condition_variable gVisitsEnded;
int gVisitsInProgress = 0;
bool gVisitsOpen = true;
} // namespace

// Enters in two steps: it is counted at the gate, then attaches the thread if it has no domain
// yet. Counting comes before any other runtime call, so CloseScriptingThreadVisits either waits
// for this visit or has already turned it away.
ScriptingThreadVisit::ScriptingThreadVisit()
{
    {
        std::lock_guard<std::mutex> lock(gVisitLock);
        if (!gVisitsOpen || !IsScriptingRuntimeLoaded())
            return;
        ++gVisitsInProgress;
    }
    m_Entered = true;
    // A thread with a current domain was attached by someone else. m_Attached stays null, so the
    // destructor will not detach it.
    if (mono_domain_get() != nullptr)
        return;
    MonoDomain* root = mono_get_root_domain();
    m_Attached = root != nullptr ? mono_thread_attach(root) : nullptr;
    if (m_Attached == nullptr)
    {
        // No domain to join: nothing may be called.
        m_Entered = false;
        std::lock_guard<std::mutex> lock(gVisitLock);
        if (--gVisitsInProgress == 0)
            gVisitsEnded.notify_all();
    }
}

ScriptingThreadVisit::~ScriptingThreadVisit()
{
    if (!m_Entered)
        return;
    if (m_Attached != nullptr)
    {
        // The visit may have left this thread remembering that it is attached, so that answer is
        // dropped before the detach makes it untrue.
        ForgetScriptingThreadAttachments();
        mono_thread_detach(m_Attached);
    }
    // The visit is counted out only after the detach. In the other order, a waiting shutdown could
    // go ahead while this thread was still inside the runtime.
    std::lock_guard<std::mutex> lock(gVisitLock);
    if (--gVisitsInProgress == 0)
        gVisitsEnded.notify_all();
}

bool CloseScriptingThreadVisits(double timeoutSeconds)
{
    std::unique_lock<std::mutex> lock(gVisitLock);
    // Closed before the wait, so the count can only fall from here on. The gate stays closed after
    // a timeout too, until OpenScriptingThreadVisits is called.
    gVisitsOpen = false;
    // The wait gives up the lock, which lets ending visits take it to count themselves out. The
    // condition is tested first, so with no visits in progress this returns true at once.
    const bool ended = gVisitsEnded.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [] { return gVisitsInProgress == 0; });
    const int left = gVisitsInProgress;
    // Released before logging: if writing the log opened a visit on this thread, its constructor
    // would wait for a mutex that the thread itself still held.
    lock.unlock();
    if (!ended)
        ErrorString(Format("%d script call(s) from other threads still running; the scripting runtime is taken down without them", left));
    return ended;
}

void OpenScriptingThreadVisits()
{
    std::lock_guard<std::mutex> lock(gVisitLock);
    gVisitsOpen = true;
}

// Tells how things stand at this moment only; the gate may close right after. To call the runtime,
// make a ScriptingThreadVisit and test Entered().
bool ScriptingThreadVisitsOpen()
{
    std::lock_guard<std::mutex> lock(gVisitLock);
    return gVisitsOpen && IsScriptingRuntimeLoaded();
}

namespace
{
bool CurrentThreadIsAttached()
{
    // Read before the runtime is asked. If a detach moves the generation on in between, the older
    // number is what gets stored, and the next call asks again.
    const uint32_t generation = gAttachmentGeneration.load(std::memory_order_acquire);
    if (tAttachedGeneration == generation)
        return true;
    if (mono_thread_current() != nullptr)
    {
        tAttachedGeneration = generation;
        return true;
    }
    // Only a positive answer is remembered, so an unattached thread asks the runtime and logs on
    // every call.
    DebugStringToFile("Thread is not attached to scripting runtime", 0, "", __LINE__, 0x40001);
    return false;
}

// The class's first own parameterless ".ctor", or null. A method whose signature cannot be read is
// logged and passed over; clean is then false, so that the search (and its log) is made again
// on the next call rather than remembered.
MonoMethod* FindDefaultConstructor(MonoClass* klass, bool& clean)
{
    clean = true;
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        // The static initializer is named ".cctor", so it does not match here.
        if (std::strcmp(mono_method_get_name(method), ".ctor") != 0)
            continue;
        MonoMethodSignature* signature = mono_method_signature(method);
        if (signature == nullptr)
        {
            ErrorString(Format("Error looking up signature for method %s.%s", mono_class_get_name(klass), mono_method_get_name(method)));
            clean = false;
            continue;
        }
        if (mono_signature_get_param_count(signature) != 0)
            continue;
        return method;
    }
    return nullptr;
}

// The native form of a parameterless instance constructor: the object comes first, and a pointer
// that receives any exception comes last.
typedef void (*ConstructorThunk)(MonoObject* self, MonoObject** exception);
} // namespace

// A null result is ambiguous: the thread was not attached, the method returns nothing, or it
// returned null. When the thread is not attached, the exception is left unwritten.
MonoObject* InvokeIfThreadAttached(MonoMethod* method, void* object, void** arguments, MonoObject** exception)
{
    if (!CurrentThreadIsAttached())
        return nullptr;
    return mono_runtime_invoke(method, object, arguments, exception);
}

// The first call for a class on a thread goes through the runtime's invoke, which also runs the
// class's static initializer and reports its failure. Once a call has come back without an
// exception the class is initialised for good, and later calls enter the constructor through its
// native thunk, skipping the method search and the invoke's wrapper lookup and argument handling.
// Constructors of value types, and calls that take no exception back, always use the invoke.
void InvokeDefaultConstructor(MonoObject* object, MonoObject** exception)
{
    // Cleared up front so that the early returns below leave null behind. A null exception
    // therefore does not prove that a constructor ran: the class may have none, or the thread may
    // be unattached.
    if (exception)
        *exception = nullptr;
    MonoClass* klass = mono_object_get_class(object);
    ScriptingClassFacts& facts = ClassFactsFor(klass);
    if (facts.constructorState == ScriptingClassFacts::kThunkReady && exception != nullptr)
    {
        // Copied out of the slot before the call, since the constructor may create other objects
        // and cause the slot to be refilled.
        ConstructorThunk thunk = reinterpret_cast<ConstructorThunk>(facts.constructorThunk);
        if (CurrentThreadIsAttached())
            thunk(object, exception);
        return;
    }
    // In state kNone the stored constructor is null, so a class without one leaves at the null
    // test below without another search.
    MonoMethod* method = facts.constructorState != ScriptingClassFacts::kUnknown ? facts.constructor : nullptr;
    if (facts.constructorState == ScriptingClassFacts::kUnknown)
    {
        bool clean = true;
        method = FindDefaultConstructor(klass, clean);
        if (clean)
        {
            // The slot is found again: nothing above runs managed code, but it stays a plain rule here.
            ScriptingClassFacts& found = ClassFactsFor(klass);
            found.constructor = method;
            found.constructorState = method != nullptr ? ScriptingClassFacts::kInvokeFirst : ScriptingClassFacts::kNone;
        }
    }
    if (method == nullptr)
        return;
    if (!CurrentThreadIsAttached())
        return;
    MonoObject* raised = nullptr;
    mono_runtime_invoke(method, object, nullptr, exception ? &raised : nullptr);
    if (exception)
        *exception = raised;
    // After an exception the state stays at kInvokeFirst, so the next call goes through the invoke
    // again.
    if (raised != nullptr || exception == nullptr || mono_class_is_valuetype(klass))
        return;
    // The constructor ran (and may have made objects of other classes): the slot is found again.
    ScriptingClassFacts& ran = ClassFactsFor(klass);
    // The slot may have been wiped for another class meanwhile, or a constructor that creates its
    // own class may already have made the thunk ready. Only an entry still waiting for this same
    // constructor is moved on.
    if (ran.constructorState == ScriptingClassFacts::kInvokeFirst && ran.constructor == method)
    {
        // Without a thunk the state stays at kInvokeFirst: calls keep working through the invoke,
        // and each one that succeeds asks for the thunk again.
        if (void* thunk = mono_method_get_unmanaged_thunk(method))
        {
            ran.constructorThunk = thunk;
            ran.constructorState = ScriptingClassFacts::kThunkReady;
        }
    }
}

// For callers with nowhere to pass an exception: it is logged and goes no further. A null object
// is ignored.
void InvokeDefaultConstructorLogged(MonoObject* object)
{
    if (object == nullptr)
        return;
    MonoObject* exception = nullptr;
    InvokeDefaultConstructor(object, &exception);
    if (exception)
        Scripting::LogManagedException(exception, 0, nullptr);
}

// True for an empty range. Surrogate units are far above 127, so characters outside the basic
// plane fail as well.
bool IsAsciiUtf16(const uint16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (units[i] >= 128)
            return false;
    return true;
}

// Checks and copies in one pass, one byte per unit, so the destination needs count bytes. No
// terminating zero is added. On false, the units before the first non-ASCII one are already
// written: for "ab" followed by unit 233, the destination holds "ab" and must be treated as
// incomplete.
bool CopyAsciiUtf16ToBytes(char* destination, const uint16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (units[i] >= 128)
            return false;
        destination[i] = static_cast<char>(units[i]);
    }
    return true;
}
