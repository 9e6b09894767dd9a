/*
 * Loads the managed assemblies listed by name and keeps the images, classes and vtables found
 * through them. Awaking runs ReloadAssembly, which has two halves: the first drops old managed
 * state and loads the engine assembly, the second loads the script assemblies present on disk and
 * rebuilds the class caches. An image sits at the same index as its name, with slot 0 for the
 * engine, slot 1 reserved and scripts from slot 2 on. A null image marks a slot that isn't loaded.
 */
#include "Mono/MonoManager.h"

#include "Files/FileSystem/File.h"
#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Time/Timer.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptEventForwarding.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingRuntime.h"
#include "Mono/ScriptingStrings.h"

#include <climits>
#include <cstdlib>
#include <cstring>

void InstallMonoGameObjectScriptingServices();

IMPLEMENT_OBJECT_CLASS(MonoManager, "MonoManager", false, false)

namespace
{
WaitForAsyncOperationsFunction gWaitForAsyncOperations = nullptr;
const char* const kMonoManagerFile = "Runtime/Mono/MonoManager";

QorvaStr Slashes(QorvaStr path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// Carries the wanted path in and the match out through the untyped user pointer of
// mono_assembly_foreach. The path is borrowed, so the string behind it must outlive the walk.
struct LoadedAssemblySearch
{
    const char* path;
    MonoAssembly* found;
};

void MatchLoadedAssemblyPath(void* assembly, void* userData)
{
    LoadedAssemblySearch& search = *static_cast<LoadedAssemblySearch*>(userData);
    // The callback can't stop the walk, so once a match is found the remaining assemblies are
    // passed over and the first match stands.
    if (search.found != nullptr)
        return;
    MonoImage* image = mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
    const char* fileName = image != nullptr ? mono_image_get_filename(image) : nullptr;
    // The comparison is exact. It works because LoadAssemblyFromFile gives the runtime the same
    // resolved path as the image's name.
    if (fileName != nullptr && std::strcmp(fileName, search.path) == 0)
        search.found = static_cast<MonoAssembly*>(assembly);
}

// The assembly the runtime already holds for this path, if any.
MonoAssembly* FindLoadedAssembly(const QorvaStr& resolved)
{
    LoadedAssemblySearch search = {resolved.c_str(), nullptr};
    mono_assembly_foreach(MatchLoadedAssemblyPath, &search);
    return search.found;
}

// Reads the file and hands the runtime a copy of its bytes, so the file is closed before the
// runtime parses it. On this platform the resolved path keeps its "/" separators.
// A path the runtime has already loaded is not opened again: the runtime would hand back the image
// it holds and drop the new one, but it never frees the copy of the bytes made for that image.
MonoAssembly* LoadAssemblyFromFile(const QorvaStr& path)
{
    QorvaStr resolved = ResolvePath(path.c_str());
    if (MonoAssembly* loaded = FindLoadedAssembly(resolved))
    {
        printf_console("Loading %s into Qorva Child Domain\n", resolved.c_str());
        return loaded;
    }
    QorvaStr data;
    if (!ReadStringFromFile(&data, resolved.c_str()))
        return nullptr;
    int status = 0;
    // The argument 1 asks for the copy of the bytes; without it the image would point into data,
    // which is destroyed on return.
    MonoImage* image = mono_image_open_from_data_with_name(data.empty() ? nullptr : &data[0], static_cast<guint32>(data.size()),
                                                           1, &status, 0, resolved.c_str());
    if (status != 0 || image == nullptr)
    {
        printf_console("Failed loading assembly %s\n", path.c_str());
        return nullptr;
    }
    printf_console("Loading %s into Qorva Child Domain\n", resolved.c_str());
    status = 0;
    MonoAssembly* assembly = mono_assembly_load_from_full(image, resolved.c_str(), &status, 0);
    // The loaded assembly holds its own reference to the image, so the one gained by opening it is
    // dropped here, on success and failure alike.
    mono_image_close(image);
    if (status != 0 || assembly == nullptr)
    {
        printf_console("Failed loading assembly '%s'\n", path.c_str());
        return nullptr;
    }
    return assembly;
}

// Decides by folder alone: the image's folder, made absolute by realpath, must equal an entry of
// the platform folder list. A missing name or a folder that can't be resolved leaves the
// normalised path empty.
int PlatformAssemblyCallback(const char* imageName)
{
    QorvaStr folder = DeleteLastPathNameComponent(Slashes(imageName ? imageName : ""));
    char absolute[PATH_MAX];
    QorvaStr normalised;
    if (!folder.empty() && realpath(folder.c_str(), absolute) != nullptr)
        normalised = absolute;
    bool isPlatform = false;
    // Entries are compared as they stand, so they must already be in the form realpath gives, with
    // links resolved and no trailing slash.
    for (const QorvaStr& entry : GetScriptingPlatformFolders())
        if (entry == normalised)
            isPlatform = true;
    printf_console(isPlatform ? "Platform assembly: %s (this message is harmless)\n"
                              : "Non platform assembly: %s (this message is harmless)\n",
                   imageName ? imageName : "");
    return isPlatform ? 1 : 0;
}

// Managed code may run only on a thread the runtime knows, so that is tested first; on an unknown
// thread the exception slot is left untouched. The instance passed on is null, so the method must
// be static.
MonoObject* InvokeAttached(MonoMethod* method, void** arguments, MonoObject** exception)
{
    if (mono_thread_current() == nullptr)
    {
        DebugStringToFile("Thread is not attached to scripting runtime", 0, kMonoManagerFile, 441, 0x40001);
        return nullptr;
    }
    return mono_runtime_invoke(method, nullptr, arguments, exception);
}
} // namespace

MonoManager* GetMonoManagerPtr() { return static_cast<MonoManager*>(GetManagerFromContext(kMonoManager)); }
// Dereferences without a test, so the manager must exist; code that may run without one uses the
// pointer form, as PostprocessStackTrace does.
MonoManager& GetMonoManager() { return *GetMonoManagerPtr(); }

void SetMonoManagerWaitForAsyncOperations(WaitForAsyncOperationsFunction function) { gWaitForAsyncOperations = function; }
WaitForAsyncOperationsFunction GetMonoManagerWaitForAsyncOperations() { return gWaitForAsyncOperations; }

MonoManager::MonoManager(MemLabelIdentifier label, ObjectCreationMode mode) : ScriptingManager(label, mode)
{
    // These hooks go in before any assembly is loaded, which happens later in AwakeFromLoad.
    // CleanupClassIDMaps also zeroes the common-class table, so it holds no leftover values before
    // the first rebuild.
    InstallScriptingObjectFunctions();
    InstallMonoGameObjectScriptingServices();
    CleanupClassIDMaps();
    ConnectNativeLibraryLoading();
    RegisterScriptEventForwarding();
}

MonoManager::~MonoManager() { UnregisterScriptEventForwarding(); }

// The reload works from m_AssemblyNames, so the names must have been read in before this runs.
void MonoManager::AwakeFromLoad(AwakeFromLoadMode) { ReloadAssembly(); }

void MonoManager::MainThreadCleanup() { GameManager::MainThreadCleanup(); }

MonoAssembly* MonoManager::GetAssembly(int index) const
{
    if (index < 0 || index >= (int)m_ScriptImages.size() || m_ScriptImages[index] == nullptr)
        return nullptr;
    return mono_image_get_assembly(m_ScriptImages[index]);
}

// The image must not be null: a null argument would match the first empty slot, such as the
// reserved slot 1, instead of giving -1.
int MonoManager::GetAssemblyIndexFromImage(MonoImage* image) const
{
    for (size_t i = 0; i < m_ScriptImages.size(); ++i)
        if (m_ScriptImages[i] == image)
            return (int)i;
    return -1;
}

int MonoManager::GetAssemblyIndexFromAssemblyName(const QorvaStr& name) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        if (m_AssemblyNames[i] == name)
            return (int)i;
    return -1;
}

// The name is given only while the assembly's image is loaded. A listed assembly that isn't loaded
// yields an empty string, just as an index out of range does.
QorvaStr MonoManager::GetAssemblyName(int index) const
{
    if (index < 0 || index >= (int)m_ScriptImages.size() || m_ScriptImages[index] == nullptr || index >= (int)m_AssemblyNames.size())
        return QorvaStr();
    return m_AssemblyNames[index];
}

QorvaStr MonoManager::GetAssemblyIdentifierFromImage(MonoImage* image) const
{
    int index = GetAssemblyIndexFromImage(image);
    if (index < 0 || index >= (int)m_AssemblyNames.size())
        return QorvaStr();
    return m_AssemblyNames[index];
}

// The index isn't checked here and must lie within m_AssemblyNames.
QorvaStr MonoManager::GetAssemblyPath(int index) const { return AppendPathName("Managed", m_AssemblyNames[index]); }

// Masks are positional, bit i standing for slot i. The reserved slot's bit stays false, so
// LoadAssemblies doesn't try to open a file for it.
dynamic_bitset MonoManager::GetSystemAssemblyMask(bool load) const
{
    dynamic_bitset mask(2, false);
    mask[0] = load;
    return mask;
}

// With names for the engine, the reserved slot, A.dll and B.dll, and only B.dll on disk, the mask
// is 1, 0, 0, 1. The engine bit is set without a file test, because a clear bit would make
// LoadAssemblies drop the engine image the first half of the reload has just loaded.
dynamic_bitset MonoManager::GetAvailableDllAssemblyMask() const
{
    dynamic_bitset mask(m_AssemblyNames.size(), false);
    if (!mask.empty())
        mask[0] = true;
    for (size_t i = kScriptAssemblies; i < m_AssemblyNames.size(); ++i)
        mask[i] = IsFileCreated(GetAssemblyPath((int)i).c_str());
    return mask;
}

// Both paths are resolved and given forward slashes, so differences in spelling don't hide a
// match. The search starts at the script slots, so the engine assembly answers false.
bool MonoManager::IsThisFileAnAssemblyThatCouldChange(const QorvaStr& path) const
{
    QorvaStr resolved = Slashes(ResolvePath(path.c_str()));
    for (size_t i = kScriptAssemblies; i < m_AssemblyNames.size(); ++i)
        if (Slashes(ResolvePath(GetAssemblyPath((int)i).c_str())) == resolved)
            return true;
    return false;
}

// Returns true when a load failed, and false on success or when no names are listed. A clear bit
// isn't neutral, as it empties the slot, while slots past the end of the mask keep their images.
// One failure doesn't stop the remaining loads.
bool MonoManager::LoadAssemblies(dynamic_bitset mask)
{
    if (m_AssemblyNames.empty())
        return false;
    bool failed = false;
    bool loadingSystemAssembly = false;
    for (size_t i = 0; i < mask.size() && i < m_AssemblyNames.size(); ++i)
    {
        if (!mask[i])
        {
            if (i < m_ScriptImages.size())
                m_ScriptImages[i] = nullptr;
            continue;
        }
        // The vector grows only for slots being loaded, so skipped assemblies at the end can leave
        // it shorter than the name list. Code that indexes both has to check both sizes.
        if (m_ScriptImages.size() < i + 1)
            m_ScriptImages.resize(i + 1, nullptr);
        if (i < kScriptAssemblies)
        {
            // A system image already held is kept, so the second half of a reload, whose mask has
            // bit 0 set, neither loads the engine again nor runs its initialiser twice.
            if (m_ScriptImages[i] != nullptr)
                continue;
            loadingSystemAssembly = true;
        }
        // Emptied first so that a failed load leaves null and not the previous image.
        m_ScriptImages[i] = nullptr;
        QorvaStr path = GetAssemblyPath((int)i);
        MonoAssembly* assembly = LoadAssemblyFromFile(path);
        if (assembly != nullptr)
            m_ScriptImages[i] = mono_assembly_get_image(assembly);
        if (m_ScriptImages[i] == nullptr)
        {
            DebugStringToFile(("Loading script assembly \"" + path + "\" failed!").c_str(), 0, kMonoManagerFile, 1131, 68, 0,
                              GetInstanceID());
            failed = true;
        }
    }
    // Runs after the loop, when the engine image is in its slot and the initialiser can be looked
    // up by assembly name.
    if (loadingSystemAssembly)
    {
        // Without the engine assembly the initialiser has no method; the call is skipped.
        ScriptingInvocation initializer("QorvaEngine.dll", "QorvaEngine", "ClassLibraryInitializer", "Init");
        if (initializer.method)
            initializer.Invoke();
    }
    return failed;
}

// Only forgets the pointers. Nothing is closed in the runtime, so a later load of the same path
// can still find the assembly there. The vector keeps its size.
void MonoManager::UnloadScriptAssemblies()
{
    for (size_t i = kScriptAssemblies; i < m_ScriptImages.size(); ++i)
        m_ScriptImages[i] = nullptr;
}

void MonoManager::UnloadSystemAssemblies()
{
    for (size_t i = 0; i < kScriptAssemblies && i < m_ScriptImages.size(); ++i)
        m_ScriptImages[i] = nullptr;
}

// The order matters: pending asynchronous work ends first, then script instances, cached wrappers
// and common classes are let go, and only then are the images behind them forgotten and the engine
// assembly loaded.
MonoManager::AssemblyLoadFailure MonoManager::BeginReloadAssembly(DomainReloadingData& data)
{
    printf_console("Begin MonoManager ReloadAssembly\n");
    if (gWaitForAsyncOperations)
        gWaitForAsyncOperations();
    data.startTime = GetHighPrecisionTicks();
    // Unloading keeps the vector's size, so a non-empty vector reveals an earlier load. That is
    // logged and the reload goes on.
    if (!m_ScriptImages.empty())
        DebugStringToFile("Reload Assembly may not be called multiple times in the player", 0, kMonoManagerFile, 1325, 1);

    Object::FindInstanceIDsOfType(kClassIDMonoBehaviour, data.behaviours, false);
    for (int id : data.behaviours)
        if (MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(PPtr<MonoBehaviour>::FromInstanceID(id).Dereference()))
            behaviour->ReleaseInstanceForReload();

    // Covers native objects of all types, since one that isn't a script may also cache a managed
    // wrapper.
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDObject, objects, false);
    for (Object* object : objects)
        if (object->GetCachedScriptingObject() != nullptr)
            object->SetCachedScriptingObject(nullptr);

    ClearCommonScriptingClasses(m_CommonClasses);
    UnloadScriptAssemblies();
    UnloadSystemAssemblies();

    // The callback and the modes are set before LoadAssemblies so that they are in force when the
    // engine assembly is loaded.
    mono_security_set_core_clr_platform_callback(PlatformAssemblyCallback);
    mono_security_set_mode(0);
    mono_verifier_set_mode(0);
    mono_qorva_socket_security_enabled_set(0);

    bool failed = LoadAssemblies(GetSystemAssemblyMask(true));
    // A collection up to the oldest generation, now that the wrappers and caches no longer keep
    // their managed objects in use. It comes before the failure test and so runs on both outcomes.
    mono_gc_collect(mono_gc_max_generation());
    if (failed)
    {
        // Empties the slots and maps together, so that no look-up hands out a class from a load
        // that didn't complete.
        UnloadSystemAssemblies();
        CleanupClassIDMaps();
        return kFailedLoadingEngineOrEditorAssemblies;
    }
    return kEverythingLoaded;
}

// A script assembly that fails to load doesn't end the reload: the caches are rebuilt from what
// did load, and the failure shows in the result. Both rebuilds need the images in place, so they
// follow LoadAssemblies.
MonoManager::AssemblyLoadFailure MonoManager::EndReloadAssembly(DomainReloadingData& data, dynamic_bitset mask)
{
    bool failed = LoadAssemblies(mask);
    RebuildCommonMonoClasses();
    RebuildClassIDToScriptingClass();
    if (Object::FindAnyObjectOfType(kClassIDMonoBehaviour))
        DebugStringToFile("Object::FindAnyObjectOfType<MonoBehaviour> ()", 0, kMonoManagerFile, 1599, 1);
    if (Object::FindAnyObjectOfType(kClassIDMonoScript))
        DebugStringToFile("Object::FindAnyObjectOfType<MonoScript> ()", 0, kMonoManagerFile, 1600, 1);
    // Called after both rebuilds, so listeners already see the new classes.
    GlobalCallbacks::Get().assembliesReloadedCallbacks.Invoke();
    // Spans both halves but not the wait for asynchronous work, as the start time is taken after
    // it. For example, 2,500,000,000 ns times 1e-9 is logged as 2.500 seconds.
    float seconds = static_cast<float>(TicksToNanoseconds(GetHighPrecisionTicks() - data.startTime) * 1e-9);
    printf_console("- Completed reload, in %6.3f seconds\n", seconds);
    return failed ? kFailedLoadingScriptAssemblies : kEverythingLoaded;
}

MonoManager::AssemblyLoadFailure MonoManager::ReloadAssembly()
{
    DomainReloadingData data;
    // Without the engine assembly the script half is skipped, so the class caches stay empty.
    if (BeginReloadAssembly(data) == kFailedLoadingEngineOrEditorAssemblies)
        return kFailedLoadingEngineOrEditorAssemblies;
    return EndReloadAssembly(data, GetAvailableDllAssemblyMask());
}

// Each nonzero id must belong to a MonoBehaviour, because the cast below isn't checked. An object
// not in memory is read in first, and an id that still gives null is skipped.
void MonoManager::RemoveBehavioursFromManager(const dynamic_array<int>& instanceIDs)
{
    for (int id : instanceIDs)
    {
        if (id == 0)
            continue;
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(id);
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        if (behaviour == nullptr)
            continue;
        if (behaviour->IsAddedToManager())
            behaviour->RemoveFromManager();
        else
            behaviour->CallOnDisableForUnload();
    }
}

// The core library comes first, then the slots in order, so on a name clash a core class wins over
// an engine class and an engine class over a script class.
MonoClass* MonoManager::GetMonoClass(const char* className, const char* nameSpace) const
{
    if (MonoClass* klass = mono_class_from_name(mono_get_corlib(), nameSpace, className))
        return klass;
    for (MonoImage* image : m_ScriptImages)
        if (image != nullptr)
            if (MonoClass* klass = mono_class_from_name(image, nameSpace, className))
                return klass;
    return nullptr;
}

// Unlike GetMonoClass, this doesn't search the core library.
MonoClass* MonoManager::GetMonoClassCaseInsensitive(const char* className, const char* nameSpace) const
{
    for (MonoImage* image : m_ScriptImages)
        if (image != nullptr)
            if (MonoClass* klass = mono_class_from_name_case(image, nameSpace, className))
                return klass;
    return nullptr;
}

// Takes at most one class from each image, in slot order.
std::vector<MonoClass*> MonoManager::GetMonoClassesCaseInsensitive(const char* className) const
{
    std::vector<MonoClass*> classes;
    for (MonoImage* image : m_ScriptImages)
        if (image != nullptr)
            if (MonoClass* klass = mono_class_from_name_case(image, nullptr, className))
                classes.push_back(klass);
    return classes;
}

// Searches the engine image alone. The optional flag only silences the log message; a missing
// class gives null either way.
MonoClass* MonoManager::GetBuiltinMonoClass(const char* className, const char* nameSpace, bool optional) const
{
    MonoClass* klass = nullptr;
    if (!m_ScriptImages.empty() && m_ScriptImages[0] != nullptr)
        klass = mono_class_from_name(m_ScriptImages[0], nameSpace, className);
    if (klass == nullptr && !optional)
        DebugStringToFile(Format("Mono Class %s couldn't be found! This might lead to random crashes later on!", className).c_str(), 0,
                          kMonoManagerFile, 1683, 1);
    return klass;
}

// Picks the image first: the core library by its fixed name, then a listed assembly by index, and
// otherwise one the runtime already holds. A listed assembly that isn't loaded gives null with no
// fallback to the runtime's own list.
MonoClass* MonoManager::GetMonoClassWithAssemblyName(const char* className, const char* nameSpace, const char* assemblyName) const
{
    MonoImage* image = nullptr;
    if (std::strcmp(assemblyName, "mscorlib.dll") == 0)
        image = mono_get_corlib();
    else
    {
        int index = GetAssemblyIndexFromAssemblyName(assemblyName);
        if (index >= 0)
        {
            if (index >= (int)m_ScriptImages.size())
                return nullptr;
            image = m_ScriptImages[index];
        }
        else
        {
            // The runtime knows assemblies by names without the file extension, so Foo.dll is
            // looked up as Foo. Only dll is cut, which keeps dotted names such as Foo.Bar whole.
            QorvaStr name(assemblyName);
            if (GetPathNameExtension(name) == "dll")
                name = DeletePathNameExtension(name);
            // The runtime's assembly-name record is opaque; it is large enough in this buffer.
            alignas(16) unsigned char record[512] = {};
            MonoAssemblyName* parsed = reinterpret_cast<MonoAssemblyName*>(record);
            if (!mono_assembly_name_parse(name.c_str(), parsed))
                return nullptr;
            // This only finds an assembly that is already loaded; it doesn't load one.
            MonoAssembly* assembly = mono_assembly_loaded(parsed);
            if (assembly == nullptr)
                return nullptr;
            image = mono_assembly_get_image(assembly);
        }
    }
    if (image == nullptr)
        return nullptr;
    return mono_class_from_name(image, nameSpace, className);
}

void MonoManager::CleanupClassIDMaps()
{
    ClearClassMaps();
    m_ClassIDToVTable.clear();
    // Clearing by memset is valid only while all-zero bytes mean empty for each member of the
    // struct, so a member that owns memory must not be added to it.
    std::memset(static_cast<void*>(&m_CommonClasses), 0, sizeof(m_CommonClasses));
}

// The base class fills the class map first, because the vtable list takes its size and indices
// from it. An id without a class keeps a null vtable.
void MonoManager::RebuildClassIDToScriptingClass()
{
    ScriptingManager::RebuildClassIDToScriptingClass();
    m_ClassIDToVTable.assign(m_ClassIDToScriptingClass.size(), nullptr);
    MonoDomain* domain = mono_domain_get();
    for (size_t k = 0; k < m_ClassIDToScriptingClass.size(); ++k)
        if (m_ClassIDToScriptingClass[k] != nullptr)
            m_ClassIDToVTable[k] = mono_class_vtable(domain, m_ClassIDToScriptingClass[k]);
}

void MonoManager::RebuildCommonMonoClasses()
{
    FillCommonScriptingClasses(m_CommonClasses);
    ScriptingMethodMono setProjectFolder = GetCommonScriptingClasses().setProjectFolder;
    if (!setProjectFolder)
        return;
    // On this platform the folder keeps its "/" separators.
    QorvaStr folder = GetFileSystem().GetCurrentDirectory();
    // A directory /data/game is passed on as /data/game/, while an empty one stays empty and
    // doesn't turn into the root.
    if (!folder.empty())
        folder += "/";
    if (mono_thread_current() == nullptr)
    {
        DebugStringToFile("Thread is not attached to scripting runtime", 0, kMonoManagerFile, 441, 0x40001);
        return;
    }
    void* arguments[1] = {scripting_string_new(folder.c_str())};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(setProjectFolder.method, nullptr, arguments, &exception);
    if (exception != nullptr)
        Scripting::LogManagedException(exception, 0, nullptr);
}

// The result is written only at the end, so on the early returns the caller's string stays as it
// was.
void MonoManager::PostprocessStackTrace(const char* stackTrace, QorvaStr& result)
{
    if (GetMonoManagerPtr() == nullptr)
        return;
    ScriptingMethodMono postprocess = GetCommonScriptingClasses().postprocessStacktrace;
    if (!postprocess)
        return;
    uint8_t strip = 1;
    // A managed reference is passed as the object pointer itself, but a value type by the address
    // of its value, hence the & on strip.
    void* arguments[2] = {scripting_string_new(stackTrace), &strip};
    MonoObject* exception = nullptr;
    MonoObject* processed = InvokeAttached(postprocess.method, arguments, &exception);
    if (exception != nullptr)
    {
        printf_console("Failed to postprocess stacktrace\n");
        return;
    }
    result = scripting_cpp_string_for(reinterpret_cast<MonoString*>(processed));
}
