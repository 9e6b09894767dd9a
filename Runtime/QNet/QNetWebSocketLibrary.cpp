#include "QNet/QNetWebSocketLibrary.h"

#include "Foundation/Threads/Mutex.h"
#include "QNet/QNetLog.h"

#include <dlfcn.h>

#include <atomic>

namespace
{
// The name the library's link file resolves to (set by the build).
const char kLibraryName[] = QORVA_LIBWEBSOCKETS_NAME;

struct LibraryState
{
    Mutex lock;
    QNetWebSocketFunctions functions = {};
    // 0 not tried, 1 open, 2 not available (said once).
    std::atomic<int> openState{0};
};

LibraryState& State()
{
    static LibraryState state;
    return state;
}

template <typename Function>
bool Find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool Open(LibraryState& s)
{
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    QNetWebSocketFunctions f = {};
    bool complete = library != nullptr;
    complete = complete && Find(library, "lws_set_log_level", f.set_log_level);
    complete = complete && Find(library, "lws_create_context", f.create_context);
    complete = complete && Find(library, "lws_context_destroy", f.context_destroy);
    complete = complete && Find(library, "lws_get_vhost_by_name", f.get_vhost_by_name);
    complete = complete && Find(library, "lws_get_vhost_listen_port", f.get_vhost_listen_port);
    complete = complete && Find(library, "lws_get_context", f.get_context);
    complete = complete && Find(library, "lws_context_user", f.context_user);
    complete = complete && Find(library, "lws_callback_http_dummy", f.callback_http_dummy);
    complete = complete && Find(library, "lws_is_first_fragment", f.is_first_fragment);
    complete = complete && Find(library, "lws_is_final_fragment", f.is_final_fragment);
    complete = complete && Find(library, "lws_write", f.write);
    complete = complete && Find(library, "lws_callback_on_writable", f.callback_on_writable);
    complete = complete && Find(library, "lws_close_reason", f.close_reason);
    complete = complete && Find(library, "lws_service", f.service);
    complete = complete && Find(library, "lws_get_socket_fd", f.get_socket_fd);
    if (!complete)
    {
        const char* reason = dlerror();
        QNetError("Unable to load %s: %s", kLibraryName, reason != nullptr ? reason : "an entry point is missing");
        if (library != nullptr)
            dlclose(library);
        return false;
    }
    // The library stays mapped for the rest of the process: contexts may be made again later.
    s.functions = f;
    return true;
}
}  // namespace

const QNetWebSocketFunctions* OpenQNetWebSocketLibrary()
{
    LibraryState& s = State();
    const int state = s.openState.load(std::memory_order_acquire);
    if (state != 0)
        return state == 1 ? &s.functions : nullptr;
    Mutex::AutoLock lock(s.lock);
    if (s.openState.load(std::memory_order_relaxed) == 0)
        s.openState.store(Open(s) ? 1 : 2, std::memory_order_release);
    return s.openState.load(std::memory_order_relaxed) == 1 ? &s.functions : nullptr;
}

const QNetWebSocketFunctions* QNetWebSocketLibrary()
{
    LibraryState& s = State();
    return s.openState.load(std::memory_order_acquire) == 1 ? &s.functions : nullptr;
}
