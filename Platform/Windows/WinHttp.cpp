/*
 * Reads the proxy list from the environment; an empty lowercase variable counts as unset, so the
 * uppercase one is tried.
 */
#include "Platform/Windows/WinHttp.h"

#include <cstdlib>

bool WinHttpGetIEProxyConfigForCurrentUser(WinHttpProxyConfig& config)
{
    config = WinHttpProxyConfig();
    const char* proxy = std::getenv("http_proxy");
    if (proxy == nullptr || proxy[0] == '\0')
        proxy = std::getenv("HTTP_PROXY");
    if (proxy != nullptr)
        config.proxy = proxy;
    return true;
}
