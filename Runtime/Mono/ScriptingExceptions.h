#pragma once
// Managed exceptions and native code: logging a caught script exception as one log entry, and
// raising managed exceptions from bindings (these unwind into the calling script and never return).

#include "Mono/MonoTypes.h"
#include "Foundation/Strings/QorvaString.h"

struct MonoClassField;

namespace Scripting
{
// Writes the exception entry; the prefix (or null) goes directly in front of the message.
void LogManagedException(MonoObject* exception, int instanceID, const char* prefix);

// The size of the buffer a raise formats its message into: longer text is cut to one byte less.
// Callers that copy a text to the stack for a message use the same size.
constexpr size_t kExceptionMessageBufferSize = 5120;
// Text formatted into a buffer of kExceptionMessageBufferSize bytes.
[[noreturn]] void RaiseNullException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidCastException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The engine's own QorvaException, from the engine assembly.
[[noreturn]] void RaiseEngineException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullExceptionObject(MonoObject* object);
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
void RaiseIfNull(const void* pointer);

// The message text the runtime side receives for a raise with this format (for tests and logs).
QorvaStr FormatExceptionMessage(const char* format, va_list arguments);
}

// "Unsupported enum type '%s' used for field '%s' in class '%s'".
QorvaStr FormatUnsupportedEnumFieldMessage(MonoClassField* field);
