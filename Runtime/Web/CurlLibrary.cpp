#include "Web/CurlLibrary.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Mutex.h"

#include <curl/curl.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>

namespace
{
const char kCurlLibraryName[] = "libcurl.so.4";

// The libcurl functions the transfers call, found in the opened library.
struct CurlEntryPoints
{
    CURLcode (*globalInit)(long);
    void (*globalCleanup)();
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyPerform)(CURL*);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    void (*easyCleanup)(CURL*);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
};

struct CurlState
{
    Mutex lock;
    CurlEntryPoints entryPoints = {};
    // 0 not tried, 1 open, 2 not available (said once).
    std::atomic<int> openState{0};
    bool initialized = false;
};

CurlState& Curl()
{
    static CurlState state;
    return state;
}

template <typename Function>
bool FindCurlEntryPoint(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Caller holds the lock.
bool OpenLocked(CurlState& s)
{
    const int state = s.openState.load(std::memory_order_relaxed);
    if (state != 0)
        return state == 1;
    void* library = dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
    CurlEntryPoints e = {};
    bool complete = library != nullptr;
    complete = complete && FindCurlEntryPoint(library, "curl_global_init", e.globalInit);
    complete = complete && FindCurlEntryPoint(library, "curl_global_cleanup", e.globalCleanup);
    complete = complete && FindCurlEntryPoint(library, "curl_easy_init", e.easyInit);
    complete = complete && FindCurlEntryPoint(library, "curl_easy_setopt", e.easySetopt);
    complete = complete && FindCurlEntryPoint(library, "curl_easy_perform", e.easyPerform);
    complete = complete && FindCurlEntryPoint(library, "curl_easy_getinfo", e.easyGetinfo);
    complete = complete && FindCurlEntryPoint(library, "curl_easy_cleanup", e.easyCleanup);
    complete = complete && FindCurlEntryPoint(library, "curl_slist_append", e.slistAppend);
    complete = complete && FindCurlEntryPoint(library, "curl_slist_free_all", e.slistFreeAll);
    if (!complete)
    {
        const char* reason = dlerror();
        ErrorString(Format("Unable to load %s: %s", kCurlLibraryName, reason != nullptr ? reason : "an entry point is missing"));
        if (library != nullptr)
            dlclose(library);
        s.openState.store(2, std::memory_order_release);
        return false;
    }
    s.entryPoints = e;
    s.openState.store(1, std::memory_order_release);
    return true;
}

// The table once the library is open, opening it on first use; null when it is not available.
const CurlEntryPoints* EntryPoints()
{
    CurlState& s = Curl();
    const int state = s.openState.load(std::memory_order_acquire);
    if (state == 1)
        return &s.entryPoints;
    if (state == 2)
        return nullptr;
    Mutex::AutoLock lock(s.lock);
    return OpenLocked(s) ? &s.entryPoints : nullptr;
}
}  // namespace

namespace CurlLibrary
{
bool EnsureInitialized()
{
    CurlState& s = Curl();
    Mutex::AutoLock lock(s.lock);
    if (!OpenLocked(s))
        return false;
    if (!s.initialized)
    {
        if (s.entryPoints.globalInit(CURL_GLOBAL_SSL) != CURLE_OK)
        {
            ErrorString("Unable to initialize curl");
            return false;
        }
        s.initialized = true;
    }
    return true;
}

void Cleanup()
{
    CurlState& s = Curl();
    Mutex::AutoLock lock(s.lock);
    if (!s.initialized)
        return;
    s.entryPoints.globalCleanup();
    s.initialized = false;
}

bool IsOpen() { return Curl().openState.load(std::memory_order_acquire) == 1; }

bool IsInitialized()
{
    CurlState& s = Curl();
    Mutex::AutoLock lock(s.lock);
    return s.initialized;
}
}  // namespace CurlLibrary

// The libcurl functions the transfers call, forwarded to the opened library. A new easy handle is
// where a transfer first needs the library, so that one also makes sure it is initialised.
extern "C" {
__attribute__((visibility("hidden"))) CURL* curl_easy_init()
{
    if (!CurlLibrary::EnsureInitialized())
        return nullptr;
    return Curl().entryPoints.easyInit();
}

// An option's argument type follows from its number's range, as libcurl itself reads it.
__attribute__((visibility("hidden"))) CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...)
{
    const CurlEntryPoints* e = EntryPoints();
    if (e == nullptr)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = e->easySetopt(handle, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = e->easySetopt(handle, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = e->easySetopt(handle, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = e->easySetopt(handle, option, va_arg(arguments, curl_off_t));
    else
        result = e->easySetopt(handle, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

// Every information kind is read into the caller's variable through a pointer.
__attribute__((visibility("hidden"))) CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...)
{
    const CurlEntryPoints* e = EntryPoints();
    if (e == nullptr)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    void* target = va_arg(arguments, void*);
    va_end(arguments);
    return e->easyGetinfo(handle, info, target);
}

__attribute__((visibility("hidden"))) CURLcode curl_easy_perform(CURL* handle)
{
    const CurlEntryPoints* e = EntryPoints();
    return e != nullptr ? e->easyPerform(handle) : CURLE_FAILED_INIT;
}

__attribute__((visibility("hidden"))) void curl_easy_cleanup(CURL* handle)
{
    const CurlEntryPoints* e = EntryPoints();
    if (e != nullptr)
        e->easyCleanup(handle);
}

__attribute__((visibility("hidden"))) curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    const CurlEntryPoints* e = EntryPoints();
    return e != nullptr ? e->slistAppend(list, text) : nullptr;
}

__attribute__((visibility("hidden"))) void curl_slist_free_all(curl_slist* list)
{
    const CurlEntryPoints* e = EntryPoints();
    if (e != nullptr)
        e->slistFreeAll(list);
}
}
