#include "Web/CurlLibrary.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Utilities/OpenedLibrary.h"

#include <curl/curl.h>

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
    CURLM* (*multiInit)();
    CURLMcode (*multiAddHandle)(CURLM*, CURL*);
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*);
    CURLMcode (*multiPerform)(CURLM*, int*);
    CURLMcode (*multiPoll)(CURLM*, curl_waitfd*, unsigned, int, int*);
    CURLMcode (*multiWakeup)(CURLM*);
    CURLMsg* (*multiInfoRead)(CURLM*, int*);
    CURLMcode (*multiCleanup)(CURLM*);
};

// Never destroyed: the library stays mapped for the rest of the process.
OpenedLibrary::Lazy<CurlEntryPoints>& CurlTable()
{
    static OpenedLibrary::Lazy<CurlEntryPoints>* table = new OpenedLibrary::Lazy<CurlEntryPoints>;
    return *table;
}

bool OpenCurl(const char* name, CurlEntryPoints& entryPoints, std::string& error)
{
    using OpenedLibrary::Find;
    void* library = OpenedLibrary::Open(name, RTLD_NOW);
    CurlEntryPoints e = {};
    bool complete = library != nullptr;
    complete = complete && Find(library, "curl_global_init", e.globalInit);
    complete = complete && Find(library, "curl_global_cleanup", e.globalCleanup);
    complete = complete && Find(library, "curl_easy_init", e.easyInit);
    complete = complete && Find(library, "curl_easy_setopt", e.easySetopt);
    complete = complete && Find(library, "curl_easy_perform", e.easyPerform);
    complete = complete && Find(library, "curl_easy_getinfo", e.easyGetinfo);
    complete = complete && Find(library, "curl_easy_cleanup", e.easyCleanup);
    complete = complete && Find(library, "curl_slist_append", e.slistAppend);
    complete = complete && Find(library, "curl_slist_free_all", e.slistFreeAll);
    complete = complete && Find(library, "curl_multi_init", e.multiInit);
    complete = complete && Find(library, "curl_multi_add_handle", e.multiAddHandle);
    complete = complete && Find(library, "curl_multi_remove_handle", e.multiRemoveHandle);
    complete = complete && Find(library, "curl_multi_perform", e.multiPerform);
    complete = complete && Find(library, "curl_multi_poll", e.multiPoll);
    complete = complete && Find(library, "curl_multi_wakeup", e.multiWakeup);
    complete = complete && Find(library, "curl_multi_info_read", e.multiInfoRead);
    complete = complete && Find(library, "curl_multi_cleanup", e.multiCleanup);
    return OpenedLibrary::Finish(library, complete, e, entryPoints, error);
}

void ReportCurlMissing(const char* name, const char* reason)
{
    ErrorString(Format("Unable to load %s: %s", name, reason));
}

// The table once the library is open, opening it on first use; null when it is not available.
const CurlEntryPoints* EntryPoints()
{
    return OpenedLibrary::OpenOnce(CurlTable(), kCurlLibraryName, OpenCurl, ReportCurlMissing);
}

// The span of use begun by EnsureInitialized.
struct CurlInitialization
{
    Mutex lock;
    bool initialized = false;
};

CurlInitialization& Initialization()
{
    static CurlInitialization state;
    return state;
}
}  // namespace

namespace CurlLibrary
{
bool EnsureInitialized()
{
    const CurlEntryPoints* e = EntryPoints();
    if (e == nullptr)
        return false;
    CurlInitialization& s = Initialization();
    Mutex::AutoLock lock(s.lock);
    if (!s.initialized)
    {
        if (e->globalInit(CURL_GLOBAL_SSL) != CURLE_OK)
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
    CurlInitialization& s = Initialization();
    Mutex::AutoLock lock(s.lock);
    if (!s.initialized)
        return;
    OpenedLibrary::Opened(CurlTable())->globalCleanup();
    s.initialized = false;
}

bool IsOpen() { return OpenedLibrary::Opened(CurlTable()) != nullptr; }

bool IsInitialized()
{
    CurlInitialization& s = Initialization();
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
    return EntryPoints()->easyInit();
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

// A multi handle is made after the transfer's easy handle, which initialised the library.
__attribute__((visibility("hidden"))) CURLM* curl_multi_init()
{
    if (!CurlLibrary::EnsureInitialized())
        return nullptr;
    return EntryPoints()->multiInit();
}

__attribute__((visibility("hidden"))) CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle)
{
    const CurlEntryPoints* e = EntryPoints();
    return e != nullptr ? e->multiAddHandle(multi, handle) : CURLM_INTERNAL_ERROR;
}

__attribute__((visibility("hidden"))) CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle)
{
    const CurlEntryPoints* e = EntryPoints();
    return e != nullptr ? e->multiRemoveHandle(multi, handle) : CURLM_INTERNAL_ERROR;
}

__attribute__((visibility("hidden"))) CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    const CurlEntryPoints* e = EntryPoints();
    return e != nullptr ? e->multiPerform(multi, running) : CURLM_INTERNAL_ERROR;
}

__attribute__((visibility("hidden"))) CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned count, int timeoutMs, int* ready)
{
    const CurlEntryPoints* e = EntryPoints();
    return e != nullptr ? e->multiPoll(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

__attribute__((visibility("hidden"))) CURLMcode curl_multi_wakeup(CURLM* multi)
{
    const CurlEntryPoints* e = EntryPoints();
    return e != nullptr ? e->multiWakeup(multi) : CURLM_INTERNAL_ERROR;
}

__attribute__((visibility("hidden"))) CURLMsg* curl_multi_info_read(CURLM* multi, int* left)
{
    const CurlEntryPoints* e = EntryPoints();
    return e != nullptr ? e->multiInfoRead(multi, left) : nullptr;
}

__attribute__((visibility("hidden"))) CURLMcode curl_multi_cleanup(CURLM* multi)
{
    const CurlEntryPoints* e = EntryPoints();
    return e != nullptr ? e->multiCleanup(multi) : CURLM_INTERNAL_ERROR;
}
}
