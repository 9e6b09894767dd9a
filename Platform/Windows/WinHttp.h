#pragma once
// The user's Internet proxy settings, as the HTTP client library of the platform reports them. On
// this platform the proxy list comes from the environment's "http_proxy" (else "HTTP_PROXY"), the
// convention of command-line HTTP clients; there is no automatic configuration and no bypass list.

#include <string>

struct WinHttpProxyConfig
{
    bool autoDetect = false;
    std::string autoConfigUrl;
    // Entries separated by ";": "host:port" for every scheme, or "scheme=host:port".
    std::string proxy;
    std::string proxyBypass;
};

// True when the settings could be read (always here); the proxy list stays empty without a proxy.
bool WinHttpGetIEProxyConfigForCurrentUser(WinHttpProxyConfig& config);
