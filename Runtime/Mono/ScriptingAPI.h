#pragma once
// The thin layer through which engine code calls the managed runtime: each scripting_* function
// forwards to one or two runtime entry points and fixes the result for the engine (bools, 64-bit
// handles, empty strings rather than null ones). Also method look-up with filters, GC handles and
// the attachment of non-main threads.

#include "Foundation/Strings/QorvaString.h"
#include "Mono/MonoTypes.h"

#include <cstdint>
#include <vector>

class Object;
class ScriptingArguments;

// A managed method handle: the runtime's method and whether it is an instance method.
struct ScriptingMethodMono
{
    MonoMethod* method = nullptr;
    bool isInstance = false;

    bool IsNull() const { return method == nullptr; }
    explicit operator bool() const { return method != nullptr; }
    bool operator==(const ScriptingMethodMono& other) const { return method == other.method; }
};

typedef uint64_t ScriptingGCHandle;

// Filter bits of scripting_class_find_method_with_flags.
enum MethodSearchFlags
{
    kMethodInstanceOnly = 1,
    kMethodStaticOnly = 2,
    kMethodWithoutParameters = 4,
    kMethodDontSearchBaseClasses = 8
};

// Managed object layouts read directly (64-bit runtime).
const size_t kManagedStringLengthOffset = 16;
const size_t kManagedStringCharsOffset = 20;
const size_t kManagedArrayLengthOffset = 24;
const size_t kManagedArrayDataOffset = 32;

// --- methods ---
ScriptingMethodMono scripting_method_handle_for(MonoMethod* method);
const char* scripting_method_get_name(ScriptingMethodMono method);
int scripting_method_get_argument_count(ScriptingMethodMono method);
MonoType* scripting_method_get_return_type(ScriptingMethodMono method);
MonoType* scripting_method_get_nth_argument_type(ScriptingMethodMono method, int n);
MonoClass* scripting_method_get_class(ScriptingMethodMono method);
inline bool scripting_method_is_instance(ScriptingMethodMono method) { return method.isInstance; }
bool scripting_method_has_attribute(ScriptingMethodMono method, MonoClass* attributeClass);
ScriptingMethodMono scripting_object_get_virtual_method(MonoObject* object, ScriptingMethodMono method);
MonoObject* scripting_method_invoke(ScriptingMethodMono method, MonoObject* target, ScriptingArguments& arguments,
                                    MonoObject** exception);
MonoObject* scripting_method_invoke_no_arguments(ScriptingMethodMono method, MonoObject* target, MonoObject** exception);

ScriptingMethodMono scripting_class_find_method_with_flags(MonoClass* klass, const char* name, int parameterCount, int flags);
ScriptingMethodMono scripting_class_get_method_from_name(MonoClass* klass, const char* name, int parameterCount);
// Appends a handle per method of the class itself, in the runtime's order.
void scripting_class_get_methods(MonoClass* klass, std::vector<ScriptingMethodMono>& methods);
void scripting_class_get_fields(MonoClass* klass, std::vector<MonoClassField*>& fields);
void scripting_class_get_nested_types(MonoClass* klass, std::vector<MonoClass*>& types);

// --- classes ---
const char* scripting_class_get_name(MonoClass* klass);
const char* scripting_class_get_namespace(MonoClass* klass);
const char* scripting_class_get_assembly_name(MonoClass* klass);
MonoImage* scripting_class_get_image(MonoClass* klass);
MonoClass* scripting_class_get_parent(MonoClass* klass);
MonoClass* scripting_class_get_nesting_type(MonoClass* klass);
MonoType* scripting_class_get_type(MonoClass* klass);
MonoObject* scripting_class_get_object(MonoClass* klass);
uint32_t scripting_class_get_flags(MonoClass* klass);
MonoClassField* scripting_class_get_field_from_name(MonoClass* klass, const char* name);
MonoClass* scripting_class_from_name(MonoImage* image, const char* nameSpace, const char* name);
bool scripting_class_is_valuetype(MonoClass* klass);
bool scripting_class_is_enum(MonoClass* klass);
bool scripting_class_is_abstract(MonoClass* klass);
bool scripting_class_is_interface(MonoClass* klass);
bool scripting_class_is_generic(MonoClass* klass);
bool scripting_class_is_inflated(MonoClass* klass);
bool scripting_class_is_subclass_of(MonoClass* klass, MonoClass* base);
bool scripting_class_is_subclass_of_no_interfaces(MonoClass* klass, MonoClass* base);
int scripting_class_instance_size(MonoClass* klass);
bool scripting_class_has_attribute(MonoClass* klass, MonoClass* attributeClass);
void scripting_class_set_native_class_id(MonoClass* klass, int classID, bool isSealed);
MonoClass* scripting_class_from_type(MonoType* type);
MonoClass* scripting_class_from_system_type(MonoObject* systemType);
MonoImage* scripting_get_corlib();

// --- fields and types ---
MonoClass* scripting_field_get_class(MonoClassField* field);
int scripting_type_get_type(MonoType* type);
MonoClass* scripting_type_get_class(MonoType* type);

// --- objects, strings, arrays ---
MonoClass* scripting_object_get_class(MonoObject* object);
MonoObject* scripting_object_new(MonoClass* klass);
MonoObject* scripting_object_new_attached(MonoClass* klass, Object* nativeObject);
MonoObject* scripting_object_new_constructed(MonoClass* klass, MonoObject** exception);
MonoObject* scripting_object_new_attached_constructed(MonoClass* klass, Object* nativeObject, MonoObject** exception);
void scripting_object_call_default_constructor(MonoObject* object, MonoObject** exception);
void scripting_object_call_default_constructor_logged(MonoObject* object);
MonoString* scripting_string_new(const char* text);
MonoString* scripting_string_new_len(const char* text, uint32_t length);
MonoString* scripting_string_new_std(const QorvaStr& text);
MonoString* scripting_string_new_utf16(const uint16_t* text);
inline uint16_t* scripting_string_chars(MonoString* string)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(string) + kManagedStringCharsOffset);
}
inline int32_t scripting_string_length(MonoString* string)
{
    return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(string) + kManagedStringLengthOffset);
}
MonoArray* scripting_array_new(MonoClass* elementClass, size_t elementSize, size_t count);
MonoArray* scripting_array_from_pointers(void* const* pointers, size_t count, MonoClass* elementClass);
inline int64_t scripting_array_length(MonoArray* array)
{
    return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(array) + kManagedArrayLengthOffset);
}
inline int64_t scripting_array_length_or_zero(MonoArray* array) { return array ? scripting_array_length(array) : 0; }
inline void* scripting_array_element_address(MonoArray* array, size_t index, size_t elementSize)
{
    return reinterpret_cast<char*>(array) + kManagedArrayDataOffset + index * elementSize;
}
inline void* scripting_array_get_pointer(MonoArray* array, size_t index)
{
    return *static_cast<void**>(scripting_array_element_address(array, index, sizeof(void*)));
}

// --- garbage collector, domain, threads ---
ScriptingGCHandle scripting_gchandle_new(MonoObject* object);
ScriptingGCHandle scripting_gchandle_weak_new(MonoObject* object);
void scripting_gchandle_free(ScriptingGCHandle handle);
MonoObject* scripting_gchandle_get_target(ScriptingGCHandle handle);
int scripting_gc_max_generation();
void scripting_gc_collect(int generation);
// The runtime's reachability walk (null when the runtime has none): objects of the filter class
// reached from the managed statics or from given roots are reported to the callback, which gets
// (objects, count, user data); the world callbacks run when the walk begins and ends.
void* scripting_liveness_calculation_begin(MonoClass* filter, int maxObjects, void (*report)(void**, int, void*), void* userData,
                                           void (*worldStopped)(), void (*worldStarted)());
void scripting_liveness_calculation_end(void* walk);
void scripting_liveness_calculation_from_root(MonoObject* root, void* walk);
void scripting_liveness_calculation_from_statics(void* walk);
// A candidate of the walk's next collection (its index, or -1), and a candidate of its last one at
// its present address (null when gone).
int scripting_liveness_calculation_add_candidate(MonoObject* object, void* walk);
MonoObject* scripting_liveness_calculation_candidate(int index, void* walk);
// The same for runs of candidates: `count` objects added in order (pinned during the call), the
// first one's index answered (-1 when none could be added); and the last collection's candidates
// from index `first` on, each at its present address with a new pinned handle of the caller's
// (null and 0 for an index it did not have), answering how many were found.
int scripting_liveness_calculation_add_candidates(MonoObject* const* objects, int count, void* walk);
int scripting_liveness_calculation_take_candidates(int first, int count, MonoObject** objects, ScriptingGCHandle* pinned, void* walk);
MonoDomain* scripting_domain_get();
MonoThread* scripting_thread_current();
void scripting_add_internal_call(const char* name, const void* function);

// Attaches the calling (non-main) thread through one of 4 counted slots; the thread id, or 0 when
// every slot holds another thread. Detaching returns whether the caller held a slot.
uint32_t AttachCurrentThreadToScripting(MonoDomain* domain);
bool DetachCurrentThreadFromScripting();
// Every thread's remembered "attached" answer is asked again: called by each detach of a thread
// from the runtime, including those that call the runtime directly.
void ForgetScriptingThreadAttachments();

// A call into the runtime from a thread it may not know (a worker writing a log entry). The
// thread is attached to the root domain for the visit's life and detached again at its end, so
// it never stays attached (not at its exit, not at shutdown); a thread already attached (the main
// thread, the loading thread) is left as it is. Entered() is false, and the caller must not touch
// the runtime, when the runtime is not up or is being taken down.
class ScriptingThreadVisit
{
public:
    ScriptingThreadVisit();
    ~ScriptingThreadVisit();
    ScriptingThreadVisit(const ScriptingThreadVisit&) = delete;
    ScriptingThreadVisit& operator=(const ScriptingThreadVisit&) = delete;
    bool Entered() const { return m_Entered; }
    // Whether this visit attached the thread (and so detaches it).
    bool AttachedThread() const { return m_Attached != nullptr; }

private:
    bool m_Entered = false;
    MonoThread* m_Attached = nullptr;
};
// Refuses new visits and waits until those in progress have ended, for at most the given time
// (answering false, with one log line, when some are still running then); called before the
// runtime is taken down. Opening allows them again once the runtime is up.
bool CloseScriptingThreadVisits(double timeoutSeconds = 10.0);
void OpenScriptingThreadVisits();
bool ScriptingThreadVisitsOpen();

// Calls the method only when the caller is attached to the runtime; otherwise logs and returns null.
MonoObject* InvokeIfThreadAttached(MonoMethod* method, void* object, void** arguments, MonoObject** exception);
// Runs the first parameterless ".ctor" of the object's class; the exception (or null) goes out.
void InvokeDefaultConstructor(MonoObject* object, MonoObject** exception);
// Drops what object and array creation remembers of classes (constructors, array tables), on every
// thread; called when the runtime is loaded or unloaded.
void ForgetScriptingClassFacts();
void InvokeDefaultConstructorLogged(MonoObject* object);

// Reads the message and stack traces of a managed exception through the engine assembly.
struct ManagedExceptionInfo;
void ExtractManagedExceptionInfo(MonoObject* exception, ManagedExceptionInfo& info);

bool IsAsciiUtf16(const uint16_t* units, size_t count);
bool CopyAsciiUtf16ToBytes(char* destination, const uint16_t* units, size_t count);
