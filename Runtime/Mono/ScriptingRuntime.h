#pragma once
// Loading the managed runtime library, bringing it up and taking it down again.

#include "Foundation/Strings/QorvaString.h"

#include <vector>

typedef std::vector<QorvaStr> ScriptingPathList;

// Loads the runtime library, resolves every entry point and initialises the runtime. Failures are
// reported through the error reporter (the fatal-error details of the player) and give false.
bool LoadScriptingRuntime(const ScriptingPathList& assemblyFolders, const QorvaStr& configFolder,
                          const QorvaStr& libraryPath, int unused1, int unused2);
// Clears every entry point and releases the library.
void UnloadScriptingRuntime();
bool IsScriptingRuntimeLoaded();

// Brings a resolved runtime up: paths, configuration, abort handler, defaults, command line, the
// root domain "Qorva Root Domain", the main thread and the bindings. False when no domain was made.
bool InitializeScriptingRuntime(const ScriptingPathList& assemblyFolders, const QorvaStr& configFolder,
                                int argc, const char** argv);
void ShutdownScriptingRuntime();

// The absolute assembly folders given at start-up, with "/" separators.
const ScriptingPathList& GetScriptingPlatformFolders();

// The path of a native plug-in's library in the data folder's "Plugins" folder, or the name itself.
QorvaStr GetNativePluginPath(const char* name);

// Hooks filled by the subsystems that own them: where failure texts go (the player's fatal-error
// details; the log when unset), the registration of every scripting binding (the object model's
// RegisterAllInternalCalls unless replaced), and the data folder.
typedef void (*ScriptingRuntimeErrorReporter)(const char* text);
void SetScriptingRuntimeErrorReporter(ScriptingRuntimeErrorReporter reporter);
typedef void (*RegisterInternalCallsFunction)();
void SetRegisterAllInternalCalls(RegisterInternalCallsFunction registerAll);
typedef QorvaStr (*DataFolderFunction)();
void SetScriptingDataFolderFunction(DataFolderFunction dataFolder);

// The runtime's native-library fallback handlers, and the folder they load from.
void SetScriptingFallbackLibraryFolder(const QorvaStr& folder);
void* FallbackLoadLibrary(const char* name, int flags, char** error, void* userData);
void* FallbackLoadSymbol(void* handle, const char* name, char** error, void* userData);
void* FallbackCloseLibrary(void* handle, void* userData);

// The runtime's plug-in lookup for the game's native imports: the engine's plug-in table
// (resolved in the data folder's "Plugins", loaded once); the path, owned by the table.
char* FindPluginForRuntime(const char* name);
// Connects a loaded runtime to the engine's native-library loading: the plug-in lookup, then the
// fallback handlers, which load from the data folder's runtime folder (GetMonoRuntimeFolder).
// Nothing without a runtime.
void ConnectNativeLibraryLoading();

// The runtime's assembly search path on this platform: folders keep "/" and are joined with ":".
QorvaStr BuildAssembliesPath(const ScriptingPathList& assemblyFolders);
