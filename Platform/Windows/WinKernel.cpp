/*
 * Provides Windows kernel calls on top of Linux: last error, sleeping and clocks, modules, message
 * formatting and UTF-8/UTF-16 conversion. A module handle is either a dlopen handle or the address
 * of a registered BuiltinModule, so calls that take a handle ask AsBuiltin first and go to the dl
 * functions otherwise. The list of built-in modules is shared under ModuleLock. FormatMessageW
 * picks a text, lets ExpandInserts fill in the arguments and then hands the result out in the
 * caller's or an allocated buffer. Names and system texts pass through the two converters at the
 * end.
 */
#include "Platform/Windows/WinKernel.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{
// One value per thread, so a failure on one thread does not overwrite the code another thread is
// about to read.
thread_local DWORD tLastError = ERROR_SUCCESS;
std::atomic<int> gTimerPeriodRequests{0};

// Module handles are either dlopen handles or pointers to one of these records.
struct BuiltinModule
{
    uint32_t magic;
    std::string name;
    std::vector<BuiltinExport> exports;
};
constexpr uint32_t kBuiltinMagic = 0x4D4F4442; // "BDOM"

// Created on first use, so modules can be registered from static initializers in other source
// files, whatever order those run in.
std::mutex& ModuleLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<BuiltinModule*>& BuiltinModules()
{
    // Never destroyed: a module handle stays valid for the whole process, and the records stay
    // reachable through this list until the process ends (also while static destructors run).
    static auto* modules = new std::vector<BuiltinModule*>();
    return *modules;
}

// Folds A to Z only, independent of the locale; other bytes must match exactly.
bool EqualsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The caller must hold ModuleLock. The lock is not recursive, so this function cannot take it
// itself.
BuiltinModule* FindBuiltin(const std::string& path)
{
    // A stand-in answers for its bare name, whatever folder the caller put in front of it.
    size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (BuiltinModule* m : BuiltinModules())
        if (EqualsNoCase(m->name, base))
            return m;
    return nullptr;
}

// Takes ModuleLock, so it must not be called with the lock held. Handles are compared by address
// and not dereferenced, which lets a dlopen handle be passed in too.
BuiltinModule* AsBuiltin(HMODULE module)
{
    std::lock_guard<std::mutex> guard(ModuleLock());
    for (BuiltinModule* m : BuiltinModules())
        if (reinterpret_cast<HMODULE>(m) == module)
            return m;
    return nullptr;
}

const struct { DWORD code; const char* text; } kSystemTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_TLW_WITH_WSCHILD, "Cannot create a top-level child window."},
    {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class."},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
    {ERROR_CLASS_HAS_WINDOWS, "Class still has open windows."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_IO_INCOMPLETE, "Overlapped I/O event is not in a signaled state."},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
};
} // namespace

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD error) { tLastError = error; }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD milliseconds)
{
    // 1500 ms becomes 1 s and 500000000 ns. When a signal interrupts the sleep, nanosleep writes
    // the remaining time back to ts, so the loop sleeps just the rest.
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
    {
    }
}

DWORD GetTickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is made in 64 bits and then cut to 32, so the value wraps to 0 after about 49.7
    // days. Compare times by unsigned subtraction, not with less-than.
    return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    if (moduleName == nullptr)
        return reinterpret_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
    char name[1024];
    PlatformUtf16ToUtf8(moduleName, name, sizeof(name));
    std::lock_guard<std::mutex> guard(ModuleLock());
    if (BuiltinModule* m = FindBuiltin(name))
        return reinterpret_cast<HMODULE>(m);
    // RTLD_NOLOAD finds a library that is already loaded and fails otherwise; this call does not
    // load anything.
    void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return reinterpret_cast<HMODULE>(handle);
}

HMODULE LoadLibraryW(LPCWSTR fileName)
{
    if (fileName == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    char path[4096];
    PlatformUtf16ToUtf8(fileName, path, sizeof(path));
    {
        // Built-in modules come before files on disk, so a registered name hides a shared library
        // of that name. The lock ends with this block because dlopen runs the library's
        // constructors, and these may register or load modules themselves.
        std::lock_guard<std::mutex> guard(ModuleLock());
        if (BuiltinModule* m = FindBuiltin(path))
            return reinterpret_cast<HMODULE>(m);
    }
    // dlopen knows only forward slashes. FindBuiltin accepts both kinds, so the lookup above could
    // use the path as given.
    for (char* c = path; *c; ++c)
        if (*c == '\\')
            *c = '/';
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, const char* procName)
{
    if (module == nullptr || procName == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Has to come before dlsym, which would take the address of a BuiltinModule for a handle of
    // the dynamic linker.
    if (BuiltinModule* m = AsBuiltin(module))
    {
        for (const BuiltinExport& e : m->exports)
            if (std::strcmp(e.name, procName) == 0)
                return e.function;
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(reinterpret_cast<void*>(module), procName);
    if (symbol == nullptr)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module)
{
    if (module == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Built-in modules are not reference counted; freeing one succeeds and leaves it registered.
    if (AsBuiltin(module) != nullptr)
        return TRUE;
    return dlclose(reinterpret_cast<void*>(module)) == 0 ? TRUE : FALSE;
}

void RegisterBuiltinModule(const char* name, const BuiltinExport* exports, int exportCount)
{
    std::lock_guard<std::mutex> guard(ModuleLock());
    BuiltinModule* m = FindBuiltin(name);
    // A null table with count 0 unregisters the module; for an unknown name this does nothing, as
    // deleting null is allowed.
    if (exports == nullptr && exportCount == 0)
    {
        if (m != nullptr)
            BuiltinModules().erase(std::find(BuiltinModules().begin(), BuiltinModules().end(), m));
        delete m;
        return;
    }
    if (m == nullptr)
    {
        m = new BuiltinModule{kBuiltinMagic, name, {}};
        BuiltinModules().push_back(m);
    }
    // Registering a name again replaces the exports inside the existing record, so handles already
    // given out keep working and see the new table.
    m->exports.assign(exports, exports + exportCount);
}

UINT timeBeginPeriod(UINT periodMs)
{
    if (periodMs == 0)
        return 97; // TIMERR_NOCANDO
    // Only the number of requests is kept, not the period, so each successful timeBeginPeriod
    // needs one timeEndPeriod to bring the count back.
    gTimerPeriodRequests.fetch_add(1);
    return 0;
}

UINT timeEndPeriod(UINT periodMs)
{
    if (periodMs == 0)
        return 97;
    gTimerPeriodRequests.fetch_sub(1);
    return 0;
}

int GetTimerPeriodRequestCount() { return gTimerPeriodRequests.load(); }

namespace
{
typedef std::u16string WText;

WText WidenUtf8(const std::string& text)
{
    // UTF-16 never needs more units than the UTF-8 text has bytes, so this size plus the
    // terminator holds the whole result.
    std::vector<WCHAR> buffer(text.size() + 1);
    size_t n = PlatformUtf8ToUtf16(text.c_str(), buffer.data(), buffer.size());
    return WText(buffer.data(), n);
}

bool SystemText(DWORD code, WText& out)
{
    for (const auto& entry : kSystemTexts)
    {
        if (entry.code != code)
            continue;
        // Windows system texts end with a line break.
        out = WidenUtf8(std::string(entry.text) + "\r\n");
        return true;
    }
    return false;
}

// One insert of a message: %n or %n!printf format!.
struct Insert
{
    int number;
    std::string format;  // without the '%'
};

// Expands the inserts of a message text, reading the arguments in number order from the list.
bool ExpandInserts(const WText& format, bool ignoreInserts, va_list* arguments, WText& out)
{
    // First pass: which format each argument number has.
    std::vector<std::string> formats(100);
    // The highest number seen sets how many arguments are read. The table above has 100 entries so
    // that numbers 1 to 99 index it directly; entry 0 stays empty.
    int highest = 0;
    for (size_t i = 0; i + 1 < format.size(); ++i)
    {
        if (format[i] != u'%')
            continue;
        // An escaped percent sign is stepped over whole, or "%%1" would be taken for insert 1
        // instead of the literal text "%1".
        if (format[i + 1] == u'%')
        {
            ++i;
            continue;
        }
        size_t j = i + 1;
        int number = 0;
        // Stopping once the number reaches 100 keeps it from overflowing on long digit runs:
        // "%123" gives 123 and is rejected below.
        while (j < format.size() && format[j] >= u'0' && format[j] <= u'9' && number < 100)
            number = number * 10 + (format[j++] - u'0');
        if (number < 1 || number > 99)
            continue;
        // A bare "%1" means a string. If a number occurs twice with different formats, the last
        // one counts for both places.
        std::string directive = "s";
        if (j < format.size() && format[j] == u'!')
        {
            size_t end = format.find(u'!', j + 1);
            // Checked even when inserts are ignored, because the second pass searches for the
            // closing mark without testing for failure.
            if (end == WText::npos)
                return false;
            directive.clear();
            for (size_t k = j + 1; k < end; ++k)
                directive += static_cast<char>(format[k] < 0x80 ? format[k] : '?');
        }
        formats[static_cast<size_t>(number)] = directive;
        highest = std::max(highest, number);
    }
    std::vector<WText> values(static_cast<size_t>(highest) + 1);
    if (!ignoreInserts)
    {
        if (arguments == nullptr && highest > 0)
            return false;
        // A va_list can be read only forwards, so the arguments are fetched in number order before
        // any output: "%2 %1" still reads argument 1 first.
        for (int n = 1; n <= highest; ++n)
        {
            const std::string& directive = formats[static_cast<size_t>(n)];
            if (directive.empty())
                return false;  // a gap in the numbering: the argument's size is unknown
            char conversion = directive.back();
            if (conversion == 's')
            {
                const WCHAR* text = va_arg(*arguments, const WCHAR*);
                values[static_cast<size_t>(n)] = text != nullptr ? WText(text) : WText(u"(null)");
            }
            else if (std::strchr("diuxXoc", conversion) != nullptr)
            {
                // va_arg must name the type that was passed, so the directive decides between long
                // long and a 32-bit value. A single "l" counts as 32-bit, so "ld" reads an
                // unsigned int.
                bool wide = directive.find("I64") != std::string::npos || directive.find("ll") != std::string::npos;
                // The printf format is rebuilt from characters of this set plus the conversion:
                // "08x" gives "%08x", which prints 255 as "000000ff".
                std::string cleaned;
                for (char c : directive)
                    if (std::strchr("#-+ 0123456789.", c) != nullptr)
                        cleaned += c;
                char buffer[64];
                if (wide)
                    std::snprintf(buffer, sizeof(buffer), ("%" + cleaned + "ll" + conversion).c_str(), va_arg(*arguments, long long));
                else
                    std::snprintf(buffer, sizeof(buffer), ("%" + cleaned + conversion).c_str(), va_arg(*arguments, unsigned int));
                values[static_cast<size_t>(n)] = WidenUtf8(buffer);
            }
            else
                return false;
        }
    }
    // Second pass: copies the text and replaces escapes and inserts. A percent sign at the very
    // end is copied as it is.
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != u'%' || i + 1 >= format.size())
        {
            out += format[i];
            continue;
        }
        WCHAR next = format[i + 1];
        if (next == u'%' || next == u'.' || next == u'!' || next == u' ')
        {
            out += next;
            ++i;
            continue;
        }
        if (next == u'n')
        {
            out += u"\r\n";
            ++i;
            continue;
        }
        if (next == u'0')
            break;  // %0 ends the message without a line break
        size_t j = i + 1;
        int number = 0;
        while (j < format.size() && format[j] >= u'0' && format[j] <= u'9' && number < 100)
            number = number * 10 + (format[j++] - u'0');
        if (number < 1 || number > 99)
        {
            // Not an insert: the percent sign is kept and the following characters are copied in
            // the next rounds, so "%x" stays "%x".
            out += format[i];
            continue;
        }
        // Index just past the insert. In "%1!d! left" the digits end at 2, the closing mark is at
        // 4 and end is 5.
        size_t end = j;
        if (j < format.size() && format[j] == u'!')
            end = format.find(u'!', j + 1) + 1;
        // Ignored inserts are copied through with their format, so the text can be formatted
        // later; escapes such as %n are still expanded.
        if (ignoreInserts)
            out.append(format, i, end - i);
        else
            out += values[static_cast<size_t>(number)];
        // One less than end, as the loop's own increment moves on to the character after the
        // insert.
        i = end - 1;
    }
    return true;
}
} // namespace

// Returns the length in UTF-16 units without the terminator, and 0 on failure.
// FORMAT_MESSAGE_FROM_STRING wins when both source flags are set.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, void* arguments)
{
    WText text;
    if (flags & FORMAT_MESSAGE_FROM_STRING)
    {
        if (source == nullptr || !ExpandInserts(WText(static_cast<LPCWSTR>(source)), (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0,
                                                static_cast<va_list*>(arguments), text))
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    else if (flags & FORMAT_MESSAGE_FROM_SYSTEM)
    {
        WText system;
        if (!SystemText(messageId, system))
        {
            SetLastError(ERROR_MR_MID_NOT_FOUND);
            return 0;
        }
        if (!ExpandInserts(system, (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0, static_cast<va_list*>(arguments), text))
            return 0;
    }
    else
        return 0;
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
    {
        // With this flag buffer is really the address of the caller's pointer, hence the cast
        // below. size then acts as a minimum: a 10-unit text with size 32 gets room for 33 units.
        if (buffer == nullptr)
            return 0;
        // The caller frees the text with LocalFree (free on this platform).
        WCHAR* allocated = static_cast<WCHAR*>(std::malloc((std::max<size_t>(text.size(), size) + 1) * sizeof(WCHAR)));
        if (allocated == nullptr)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::copy(text.begin(), text.end(), allocated);
        allocated[text.size()] = 0;
        *reinterpret_cast<WCHAR**>(buffer) = allocated;
        return static_cast<DWORD>(text.size());
    }
    if (buffer == nullptr || size == 0)
        return 0;
    // The terminator needs a place too: a 5-unit text requires size 6. On failure the buffer is
    // left untouched.
    if (text.size() + 1 > size)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

// One tick is a nanosecond. The frequency must match the unit QueryPerformanceCounter returns, so
// the two change together.
BOOL QueryPerformanceFrequency(int64_t* frequency)
{
    if (frequency == nullptr)
        return FALSE;
    *frequency = 1000000000;
    return TRUE;
}

BOOL QueryPerformanceCounter(int64_t* counter)
{
    if (counter == nullptr)
        return FALSE;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    *counter = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return TRUE;
}

DWORD timeGetTime()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Same clock, unit and 32-bit wrap as GetTickCount, so values from both can be compared.
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

// Writes a terminated string whenever outSize is not 0. Text that does not fit is cut without
// notice, and a null text gives an empty string.
void PlatformUtf16ToUtf8(LPCWSTR text, char* out, size_t outSize)
{
    if (outSize == 0)
        return;
    size_t o = 0;
    auto put = [&](char c) -> bool {
        if (o + 1 >= outSize)
            return false;
        out[o++] = c;
        return true;
    };
    for (size_t i = 0; text != nullptr && text[i] != 0; ++i)
    {
        uint32_t cp = text[i];
        // Reading the next unit stays within the text: the current one is not the terminator, so
        // the worst case reads the terminator, which is no low surrogate.
        if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD; // unpaired surrogate
        char bytes[4];
        int n;
        // The first byte tells the length and each later byte carries 6 bits: U+00E9 becomes C3
        // A9.
        if (cp < 0x80) { bytes[0] = static_cast<char>(cp); n = 1; }
        else if (cp < 0x800) { bytes[0] = static_cast<char>(0xC0 | (cp >> 6)); bytes[1] = static_cast<char>(0x80 | (cp & 0x3F)); n = 2; }
        else if (cp < 0x10000) { bytes[0] = static_cast<char>(0xE0 | (cp >> 12)); bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); bytes[2] = static_cast<char>(0x80 | (cp & 0x3F)); n = 3; }
        else { bytes[0] = static_cast<char>(0xF0 | (cp >> 18)); bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F)); bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); bytes[3] = static_cast<char>(0x80 | (cp & 0x3F)); n = 4; }
        if (o + static_cast<size_t>(n) + 1 > outSize)
            break; // never cut a character in half
        for (int k = 0; k < n; ++k)
            put(bytes[k]);
    }
    out[o] = 0;
}

// Returns the units written without the terminator, which is added whenever outCount is not 0.
// Input that does not fit is cut at a whole character.
size_t PlatformUtf8ToUtf16(const char* text, WCHAR* out, size_t outCount)
{
    if (outCount == 0)
        return 0;
    size_t o = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (s != nullptr && *s)
    {
        uint32_t cp;
        int extra;
        // The lead byte gives the top bits and the number of continuation bytes to follow; a stray
        // continuation byte becomes U+FFFD.
        if (*s < 0x80) { cp = *s; extra = 0; }
        else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1F; extra = 1; }
        else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0F; extra = 2; }
        else if ((*s & 0xF8) == 0xF0) { cp = *s & 0x07; extra = 3; }
        else { cp = 0xFFFD; extra = 0; }
        ++s;
        for (int k = 0; k < extra; ++k)
        {
            // The unexpected byte is not consumed, so decoding resumes with it. The terminating
            // zero fails this test as well, which keeps a sequence cut short at the end from
            // reading past the text.
            if ((*s & 0xC0) != 0x80) { cp = 0xFFFD; break; }
            cp = (cp << 6) | (*s++ & 0x3F);
        }
        // A surrogate pair is written whole or not at all; the extra 1 in the test keeps room for
        // the terminator.
        size_t need = cp >= 0x10000 ? 2 : 1;
        if (o + need + 1 > outCount)
            break;
        if (cp >= 0x10000)
        {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits
            // 0x200 give DE00.
            cp -= 0x10000;
            out[o++] = static_cast<WCHAR>(0xD800 + (cp >> 10));
            out[o++] = static_cast<WCHAR>(0xDC00 + (cp & 0x3FF));
        }
        else
            out[o++] = static_cast<WCHAR>(cp);
    }
    out[o] = 0;
    return o;
}
