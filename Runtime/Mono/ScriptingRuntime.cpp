#include "Mono/ScriptingRuntime.h"

#include "GameManagers/DataFolder.h"
#include "GameManagers/NativePluginLoader.h"

#include "Files/FileSystem/File.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Strings/UTF16String.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits.h>
#include <unistd.h>

namespace
{
HMODULE gRuntimeLibrary = nullptr;
ScriptingPathList* gPlatformFolders = nullptr;
QorvaStr* gFallbackLibraryFolder = nullptr;
ScriptingRuntimeErrorReporter gErrorReporter = nullptr;
RegisterInternalCallsFunction gRegisterAllInternalCalls = RegisterAllInternalCalls;
DataFolderFunction gDataFolder = nullptr;
std::atomic<bool> gDebuggerPromptShown{false};

constexpr size_t kArgumentBufferSize = 999;
constexpr size_t kMaxPathCharacters = 1040;

// Bindings go into the runtime through its exported entry point.
void AddInternalCallToRuntime(const char* name, const void* function)
{
    if (mono_add_internal_call)
        mono_add_internal_call(name, function);
}

void ReportError(const QorvaStr& text)
{
    if (gErrorReporter)
        gErrorReporter(text.c_str());
    else
        ErrorString(text.c_str());
}

std::u16string ToWide(const QorvaStr& text)
{
    std::u16string result(text.size() + 1, u'\0');
    result.resize(PlatformUtf8ToUtf16(text.c_str(), result.data(), result.size()));
    return result;
}

// The process's own arguments, read back from the kernel as the runtime's command line; each is
// cut to the conversion buffer of 999 bytes.
std::vector<QorvaStr> ProcessArguments()
{
    std::vector<QorvaStr> arguments;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < all.size())
    {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        QorvaStr argument(all.data() + start, end - start);
        if (argument.size() > kArgumentBufferSize - 1)
            argument.resize(kArgumentBufferSize - 1);
        arguments.push_back(argument);
        start = end + 1;
    }
    return arguments;
}

// How UTF-16 text holders reach managed strings while this runtime is loaded.
MonoString* RuntimeStringFromUTF16(const uint16_t* text) { return scripting_string_new_utf16(text); }
int32_t RuntimeStringLength(MonoString* string) { return string != nullptr ? scripting_string_length(string) : 0; }
const uint16_t* RuntimeStringChars(MonoString* string) { return string != nullptr ? scripting_string_chars(string) : nullptr; }
const ManagedStringAccess kRuntimeStringAccess = {&RuntimeStringFromUTF16, &RuntimeStringLength, &RuntimeStringChars};

void ClearEntryPoints()
{
    // Nothing may call into the runtime once its entry points are gone.
    SetManagedStringAccess(nullptr);
    for (int i = 0; i < kMonoEntryPointCount; ++i)
        *kMonoEntryPoints[i].slot = nullptr;
    // Classes, methods and tables of this runtime go with it.
    ForgetScriptingClassFacts();
}

struct sigaction gPreviousAbortAction;

void OnAbortSignal(int signal, siginfo_t* info, void* context)
{
    printf_console("Received abort signal from the operating system\n");
    // Then the handler that was there before (the player's crash filter, which reports the abort).
    const struct sigaction& previous = gPreviousAbortAction;
    if (previous.sa_flags & SA_SIGINFO)
    {
        if (previous.sa_sigaction != nullptr)
            previous.sa_sigaction(signal, info, context);
    }
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr)
        previous.sa_handler(signal);
}

void InstallAbortHandler()
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnAbortSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    struct sigaction previous;
    sigaction(SIGABRT, &action, &previous);
    if (!((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction == OnAbortSignal))
        gPreviousAbortAction = previous;
}

void GiveDebuggerChanceToAttach()
{
    const char* value = std::getenv("QORVA_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
    if (value == nullptr || gDebuggerPromptShown.exchange(true))
        return;
    MessageBoxW(nullptr, u"You can attach a debugger now if you want", u"Debug", MB_OK);
}

QorvaStr AbsolutePath(const QorvaStr& path)
{
    if (path.empty())
        return QorvaStr();
    QorvaStr cut = path.size() > kMaxPathCharacters - 1 ? path.substr(0, kMaxPathCharacters - 1) : path;
    if (cut[0] == '/')
        return cut;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd)) == nullptr)
        return QorvaStr();
    return AppendPathName(cwd, cut);
}
} // namespace

void SetScriptingRuntimeErrorReporter(ScriptingRuntimeErrorReporter reporter) { gErrorReporter = reporter; }
void SetRegisterAllInternalCalls(RegisterInternalCallsFunction registerAll) { gRegisterAllInternalCalls = registerAll; }
void SetScriptingDataFolderFunction(DataFolderFunction dataFolder) { gDataFolder = dataFolder; }

bool IsScriptingRuntimeLoaded() { return gRuntimeLibrary != nullptr; }

bool LoadScriptingRuntime(const ScriptingPathList& assemblyFolders, const QorvaStr& configFolder,
                          const QorvaStr& libraryPath, int, int)
{
    // Windows would turn "/" into "\" here; on this platform the path keeps its separators.
    std::u16string widePath = ToWide(libraryPath);
    gRuntimeLibrary = LoadLibraryW(widePath.c_str());
    if (gRuntimeLibrary == nullptr)
    {
        ReportError(Format("Unable to load mono library from \"%s\" (error = %d).", libraryPath.c_str(),
                           static_cast<int>(GetLastError())));
        return false;
    }

    bool missing = false;
    for (int i = 0; i < kMonoEntryPointCount; ++i)
    {
        void* symbol = reinterpret_cast<void*>(GetProcAddress(gRuntimeLibrary, kMonoEntryPoints[i].name));
        *kMonoEntryPoints[i].slot = symbol;
        if (symbol == nullptr)
        {
            ReportError(QorvaStr("mono: function ") + kMonoEntryPoints[i].name + " not found");
            missing = true;
        }
    }
    if (missing)
    {
        // A half-resolved table must never be called through: clear it before releasing the library.
        ClearEntryPoints();
        FreeLibrary(gRuntimeLibrary);
        gRuntimeLibrary = nullptr;
        return false;
    }

    std::vector<QorvaStr> arguments = ProcessArguments();
    std::vector<const char*> argv;
    for (const QorvaStr& argument : arguments)
        argv.push_back(argument.c_str());
    bool initialized = InitializeScriptingRuntime(assemblyFolders, configFolder, static_cast<int>(argv.size()),
                                                  argv.empty() ? nullptr : argv.data());
    if (initialized)
    {
        SetManagedStringAccess(&kRuntimeStringAccess);
        return true;
    }

    ReportError("mono: initialization failed");
    // The runtime may have started threads half-way through its start-up: the library stays mapped
    // so that they never run unmapped code; only the table is cleared.
    ClearEntryPoints();
    gRuntimeLibrary = nullptr;
    return false;
}

void UnloadScriptingRuntime()
{
    // No other thread may be inside the runtime when its entry points go (a runtime that was never
    // shut down has its visits still open).
    CloseScriptingThreadVisits();
    ClearEntryPoints();
    if (gRuntimeLibrary != nullptr)
    {
        FreeLibrary(gRuntimeLibrary);
        gRuntimeLibrary = nullptr;
    }
}

QorvaStr BuildAssembliesPath(const ScriptingPathList& assemblyFolders)
{
    QorvaStr path;
    for (size_t i = 0; i < assemblyFolders.size(); ++i)
    {
        if (i != 0)
            path += ':';
        path += assemblyFolders[i];
    }
    return path;
}

bool InitializeScriptingRuntime(const ScriptingPathList& assemblyFolders, const QorvaStr& configFolder, int argc,
                                const char** argv)
{
    if (gPlatformFolders == nullptr)
        gPlatformFolders = QORVA_NEW(ScriptingPathList, kMemMono)();

    GiveDebuggerChanceToAttach();

    for (size_t i = 0; i < assemblyFolders.size(); ++i)
        printf_console("Mono path[%d] = '%s'\n", static_cast<int>(i), assemblyFolders[i].c_str());
    printf_console("Mono config path = '%s'\n", configFolder.c_str());
    mono_set_dirs(assemblyFolders.empty() ? "" : assemblyFolders[0].c_str(), configFolder.c_str());
    mono_set_assemblies_path(BuildAssembliesPath(assemblyFolders).c_str());
    gPlatformFolders->clear();
    for (const QorvaStr& folder : assemblyFolders)
        gPlatformFolders->push_back(AbsolutePath(folder));

    mono_config_parse(nullptr);
    InstallAbortHandler();
    mono_set_signal_chaining(1);
    mono_set_defaults(0, mono_parse_default_optimizations(nullptr));

    // The engine's own threads (the preload thread, job threads) attach to the domain and then block
    // in native waits without telling the runtime. Under cooperative or hybrid suspension the collector
    // would wait for them to reach a safe point forever; signal-based suspension stops them wherever
    // they are. A value set in the environment is left alone.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);

    static const char* kEmptyArguments[] = {""};
    mono_set_commandline_arguments(argc, argv != nullptr ? argv : kEmptyArguments, nullptr);

    MonoDomain* domain = mono_jit_init_version("Qorva Root Domain", "v2.0.50727");
    if (domain == nullptr)
        return false;
    mono_thread_set_main(mono_thread_current());
    OpenScriptingThreadVisits();
    mono_qorva_set_embeddinghostname("Qorva");
    mono_runtime_unhandled_exception_policy_set(0);
    if (gRegisterAllInternalCalls)
    {
        SetAddInternalCallFunction(AddInternalCallToRuntime);
        gRegisterAllInternalCalls();
    }
    return true;
}

void ShutdownScriptingRuntime()
{
    if (mono_jit_cleanup == nullptr)
        return;
    // Other threads' calls in (a worker's log entry reaching the scripts) end before the runtime
    // goes; later ones are refused.
    CloseScriptingThreadVisits();
    mono_threads_set_shutting_down();
    mono_runtime_set_shutting_down();
    mono_thread_pool_cleanup();
    mono_thread_suspend_all_other_threads();
    SetManagedStringAccess(nullptr);
    mono_jit_cleanup(mono_get_root_domain());
    QORVA_DELETE(gPlatformFolders, kMemMono);
    gPlatformFolders = nullptr;
}

const ScriptingPathList& GetScriptingPlatformFolders()
{
    static const ScriptingPathList kEmpty;
    return gPlatformFolders ? *gPlatformFolders : kEmpty;
}

QorvaStr GetNativePluginPath(const char* name)
{
    QorvaStr dataFolder = gDataFolder ? gDataFolder() : QorvaStr();
    QorvaStr pluginFolder = AppendPathName(dataFolder, "Plugins");
    QorvaStr architectureFolder = pluginFolder + "/x86_64";
    if (IsDirectoryCreated(architectureFolder.c_str()))
        pluginFolder = architectureFolder;
    // Plug-ins are ELF shared objects on this platform, as the native-plugin loader looks for them.
    QorvaStr candidate = AppendPathNameExtension(AppendPathName(pluginFolder, name), "so");
    if (IsFileCreated(candidate.c_str()))
        return candidate;
    return QorvaStr(name);
}

void SetScriptingFallbackLibraryFolder(const QorvaStr& folder)
{
    if (gFallbackLibraryFolder == nullptr)
        gFallbackLibraryFolder = QORVA_NEW(QorvaStr, kMemMono)();
    *gFallbackLibraryFolder = folder;
}

void* FallbackLoadLibrary(const char* name, int, char** error, void*)
{
    if (name == nullptr || name[0] == '/')
        return nullptr;
    QorvaStr path = AppendPathName(gFallbackLibraryFolder ? *gFallbackLibraryFolder : QorvaStr(), name);
    std::u16string widePath = ToWide(path);
    HMODULE module = LoadLibraryW(widePath.c_str());
    if (module == nullptr && error != nullptr)
        printf_console("Fallback handler could not load library %s\n", path.c_str());
    return module;
}

void* FallbackLoadSymbol(void* handle, const char* name, char** error, void*)
{
    void* symbol = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
    if (symbol == nullptr && error != nullptr)
        printf_console("Fallback handler could not load symbol %s\n", name);
    return symbol;
}

void* FallbackCloseLibrary(void* handle, void*)
{
    if (handle != nullptr)
        FreeLibrary(static_cast<HMODULE>(handle));
    return nullptr;
}

char* FindPluginForRuntime(const char* name)
{
    return const_cast<char*>(FindAndLoadNativePlugin(name, nullptr));
}

void ConnectNativeLibraryLoading()
{
    if (!IsScriptingRuntimeLoaded())
        return;
    mono_set_find_plugin_callback(FindPluginForRuntime);
    SetScriptingFallbackLibraryFolder(GetMonoRuntimeFolder());
    static bool fallbackRegistered = false;
    if (!fallbackRegistered)
    {
        fallbackRegistered = true;
        mono_dl_fallback_register(FallbackLoadLibrary, FallbackLoadSymbol, FallbackCloseLibrary, nullptr);
    }
}
