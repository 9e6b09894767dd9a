#pragma once
// The managed runtime's types as the engine sees them: opaque records reached only through the
// runtime's entry points, and the callback shapes those entry points take.

#include <cstdint>

typedef int32_t gboolean;
typedef int32_t gint32;
typedef uint32_t guint32;
typedef uint16_t gunichar2;

struct MonoDomain;
struct MonoAssembly;
struct MonoAssemblyName;
struct MonoImage;
struct MonoClass;
struct MonoClassField;
struct MonoProperty;
struct MonoMethod;
struct MonoMethodSignature;
struct MonoType;
struct MonoObject;
struct MonoString;
struct MonoArray;
struct MonoException;
struct MonoThread;
struct MonoVTable;
struct MonoReflectionType;
struct MonoReflectionAssembly;
struct MonoReflectionMethod;
struct MonoJitInfo;
struct MonoCustomAttrInfo;
struct MonoDlFallbackHandler;
struct MonoError;

struct MonoDebugSourceLocation
{
    char* sourceFile;
    uint32_t row;
    uint32_t column;
    uint32_t ilOffset;
};

typedef int (*MonoBreakPolicyFunc)(MonoMethod* method);
typedef int (*MonoCoreClrPlatformCallback)(const char* imageName);
typedef char* (*MonoFindPluginCallback)(const char* name);
typedef void* (*MonoDlFallbackLoad)(const char* name, int flags, char** error, void* userData);
typedef void* (*MonoDlFallbackSymbol)(void* handle, const char* name, char** error, void* userData);
typedef void* (*MonoDlFallbackClose)(void* handle, void* userData);
typedef void (*MonoUnhandledExceptionHandler)(MonoObject* exception, void* userData);
typedef void (*MonoFunc)(void* data, void* userData);
typedef gboolean (*MonoStackWalk)(MonoMethod* method, int32_t nativeOffset, int32_t ilOffset, gboolean managed, void* data);
// A frame of a walk that may run in a signal handler: the method (null when the runtime could not
// tell it safely), the start of its code and the frame's offset in it.
typedef gboolean (*MonoStackWalkAsyncSafe)(MonoMethod* method, MonoDomain* domain, void* codeStart, int offset, void* data);
