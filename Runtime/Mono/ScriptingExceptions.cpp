/*
 * Carries exceptions across the managed boundary in both directions. For a caught exception,
 * LogManagedException has ExtractManagedExceptionInfo run a managed helper that yields message and
 * stack trace, then writes the collected info as one entry. For an error found in native code, the
 * formatted Raise functions build their text in a fixed stack buffer and end in the local Raise,
 * which creates the managed exception and unwinds into the script. Statements after such a call
 * are never reached.
 */
#include "Mono/ScriptingExceptions.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ManagedExceptionLog.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingStrings.h"

#include <cstdarg>
#include <cstdio>

using Scripting::kExceptionMessageBufferSize;

namespace
{
// Converts a managed string to a native one, giving an empty string for null. The UTF-8 buffer
// belongs to the caller and comes from Mono's allocator, so it is released with g_free, and only
// after result has taken the text.
QorvaStr TakeUtf8(MonoString* string)
{
    if (string == nullptr)
        return QorvaStr();
    char* utf8 = mono_string_to_utf8(string);
    QorvaStr result(utf8 ? utf8 : "");
    g_free(utf8);
    return result;
}

[[noreturn]] void Raise(MonoImage* image, const char* nameSpace, const char* className, const char* message)
{
    MonoException* exception = mono_exception_from_name_msg(image, nameSpace, className, message);
    mono_raise_exception(exception);
    // mono_raise_exception does not come back; this tells the compiler so, which the [[noreturn]]
    // promise relies on.
    __builtin_unreachable();
}

// Formats into the caller's buffer; an encoding error leaves it empty.
void FormatExceptionMessageInto(char (&buffer)[kExceptionMessageBufferSize], const char* format, va_list arguments)
{
    // Only a negative result is an error. Text that is too long returns its full length, for
    // example 6000, and the buffer then holds the first 5119 bytes and a terminator. Taking the
    // array by reference keeps sizeof at the full buffer size instead of a pointer's size.
    if (vsnprintf(buffer, sizeof(buffer), format, arguments) < 0)
        buffer[0] = '\0';
}

// Raising unwinds past this frame without running destructors, so the message lives in a stack
// buffer: a heap string held here would never be freed.
#define QORVA_RAISE_FORMATTED(image, nameSpace, className)                   \
    char message[kExceptionMessageBufferSize];                               \
    va_list arguments;                                                       \
    va_start(arguments, format);                                             \
    FormatExceptionMessageInto(message, format, arguments);                  \
    va_end(arguments);                                                       \
    Raise(image, nameSpace, className, message);
} // namespace

// Fills info from the exception. Without a MonoManager the helper is not looked up, and message
// and trace come out empty.
void ExtractManagedExceptionInfo(MonoObject* exception, ManagedExceptionInfo& info)
{
    MonoString* message = nullptr;
    MonoString* stackTrace = nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingMethodMono extract;
    if (manager != nullptr)
        extract = GetCommonScriptingClasses().extractStringFromExceptionInternal;
    if (extract)
    {
        // The helper is static, so no target is passed. Its second and third parameters are by
        // reference: Mono gets the addresses of the two string pointers and the helper writes
        // through them.
        void* arguments[3] = {exception, &message, &stackTrace};
        MonoObject* inner = nullptr;
        mono_runtime_invoke(extract.method, nullptr, arguments, &inner);
        // An exception thrown by the helper is caught in inner instead of unwinding through here.
        // The error is logged and info stays as the caller passed it, so LogManagedException still
        // writes an entry, from its default-constructed info.
        if (inner != nullptr)
        {
            ErrorString(QorvaStr("Couldn't extract exception string from exception (another exception of class '") +
                        mono_class_get_name(mono_object_get_class(inner)) +
                        "' was thrown while processing the stack trace)");
            return;
        }
    }
    info.message = TakeUtf8(message);
    info.rawStackTrace = TakeUtf8(stackTrace);
    info.processedStackTrace.clear();
    if (!info.rawStackTrace.empty())
    {
        // Starting from the raw trace means the processed one is still filled in when there is no
        // manager to rework it.
        info.processedStackTrace = info.rawStackTrace;
        if (manager != nullptr)
            manager->PostprocessStackTrace(info.rawStackTrace.c_str(), info.processedStackTrace);
    }
    info.errorNumber = 0;
    info.file.clear();
    // File and line are reset before the parse, which reads the processed trace, so nothing from
    // an earlier use of info remains. A line of -1 stands for no known line.
    info.line = -1;
    ExtractFileAndLineFromStackTrace(info.processedStackTrace, info.line, info.file);
}

namespace Scripting
{
void LogManagedException(MonoObject* exception, int instanceID, const char* prefix)
{
    ManagedExceptionInfo info;
    ExtractManagedExceptionInfo(exception, info);
    WriteManagedExceptionEntry(info, instanceID, prefix);
}

QorvaStr FormatExceptionMessage(const char* format, va_list arguments)
{
    char buffer[kExceptionMessageBufferSize];
    FormatExceptionMessageInto(buffer, format, arguments);
    return QorvaStr(buffer);
}

// The macro supplies the whole body and refers to the parameter by the name format, so that name
// must stay the same in these functions.
void RaiseNullException(const char* format, ...) { QORVA_RAISE_FORMATTED(mono_get_corlib(), "System", "NullReferenceException") }
void RaiseArgumentException(const char* format, ...) { QORVA_RAISE_FORMATTED(mono_get_corlib(), "System", "ArgumentException") }
void RaiseInvalidOperationException(const char* format, ...) { QORVA_RAISE_FORMATTED(mono_get_corlib(), "System", "InvalidOperationException") }
void RaiseInvalidCastException(const char* format, ...) { QORVA_RAISE_FORMATTED(mono_get_corlib(), "System", "InvalidCastException") }
void RaiseIndexOutOfRangeException(const char* format, ...) { QORVA_RAISE_FORMATTED(mono_get_corlib(), "System", "IndexOutOfRangeException") }
void RaiseSecurityException(const char* format, ...) { QORVA_RAISE_FORMATTED(mono_get_corlib(), "System.Security", "SecurityException") }
// Takes its image from the MonoManager instead of corlib, so unlike its neighbours it depends on
// the manager being there.
void RaiseEngineException(const char* format, ...) { QORVA_RAISE_FORMATTED(GetMonoManager().GetEngineImage(), "QorvaEngine", "QorvaException") }

// The wrapper is not used: the exception carries an empty message and does not say which object
// was null.
void RaiseNullExceptionObject(MonoObject*) { Raise(mono_get_corlib(), "System", "NullReferenceException", ""); }

void RaiseArgumentNullException(const char* parameterName)
{
    mono_raise_exception(mono_get_exception_argument_null(parameterName));
    __builtin_unreachable();
}

// Returns normally for a non-null pointer, which is why it alone among the raising functions is
// not marked [[noreturn]].
void RaiseIfNull(const void* pointer)
{
    if (pointer == nullptr)
        RaiseNullException("(null)");
}
} // namespace Scripting

// mono_type_get_name allocates its result, so typeName is freed here, after Format has used it.
// The field and class names belong to Mono's metadata and must not be freed.
QorvaStr FormatUnsupportedEnumFieldMessage(MonoClassField* field)
{
    char* typeName = mono_type_get_name(mono_class_get_type(scripting_field_get_class(field)));
    QorvaStr text = Format("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName ? typeName : "",
                           mono_field_get_name(field), mono_class_get_name(mono_field_get_parent(field)));
    g_free(typeName);
    return text;
}
