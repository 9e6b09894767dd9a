#include "Web/WebError.h"

#include <curl/curl.h>

#include <cstddef>

namespace
{
// Indexed by code; 0 and 1 are successes and have no name.
const char* const kWebErrorNames[] = {
    nullptr,
    nullptr,
    "Unknown Error",
    "Backend Initialization Error",
    "Unsupported Protocol",
    "Malformed URL",
    "Cannot resolve proxy",
    "Cannot resolve destination host",
    "Cannot connect to destination host",
    "Access denied",
    "Generic/unknown HTTP error",
    "Unable to write data",
    "Unable to read data",
    "Out of memory",
    "Request timeout",
    "Error during HTTP POST transmission",
    "Unable to complete SSL connection",
    "Request aborted",
    "Redirect limit exceeded",
    "Received no data in response",
    "Destination host does not support SSL",
    "Failed to transmit data",
    "Failed to receive data",
    "Destination host has an erroneous SSL certificate",
    "Unable to load SSL Cipher for verification",
    "SSL CA certificate error",
    "Unrecognized content-encoding",
    "Login failed",
    "SSL shutdown failed",
    "Redirect limit is invalid",
    "Encountered invalid redirect (missing Location header?)",
    "Cannot modify request at this time",
    "Header name contains invalid characters",
    "Header value contains invalid characters",
    "Cannot override system-specified headers",
    "Request already transmitted",
    "Invalid HTTP Method",
    "Not implemented",
    "No Internet Connection",
};
static_assert(sizeof(kWebErrorNames) / sizeof(kWebErrorNames[0]) == kWebErrorNoInternetConnection + 1, "one name per code");

struct CurlResultEntry
{
    CURLcode result;
    WebError code;
};

// Every result not listed is an unknown error (CURLE_UNSUPPORTED_PROTOCOL among them).
const CurlResultEntry kCurlResults[] = {
    {CURLE_OK, kWebErrorOK},
    {CURLE_FAILED_INIT, kWebErrorSDKError},
    {CURLE_URL_MALFORMAT, kWebErrorMalformattedUrl},
    {CURLE_COULDNT_RESOLVE_PROXY, kWebErrorCannotResolveProxy},
    {CURLE_COULDNT_RESOLVE_HOST, kWebErrorCannotResolveHost},
    {CURLE_COULDNT_CONNECT, kWebErrorCannotConnectToHost},
    {CURLE_REMOTE_ACCESS_DENIED, kWebErrorAccessDenied},
    {CURLE_HTTP_RETURNED_ERROR, kWebErrorGenericHttpError},
    {CURLE_WRITE_ERROR, kWebErrorWriteError},
    {CURLE_READ_ERROR, kWebErrorReadError},
    {CURLE_OUT_OF_MEMORY, kWebErrorOutOfMemory},
    {CURLE_OPERATION_TIMEDOUT, kWebErrorTimeout},
    {CURLE_HTTP_POST_ERROR, kWebErrorHTTPPostError},
    {CURLE_SSL_CONNECT_ERROR, kWebErrorSSLCannotConnect},
    {CURLE_ABORTED_BY_CALLBACK, kWebErrorAborted},
    {CURLE_TOO_MANY_REDIRECTS, kWebErrorTooManyRedirects},
    {CURLE_GOT_NOTHING, kWebErrorReceivedNoData},
    {CURLE_SSL_ENGINE_NOTFOUND, kWebErrorSSLNotSupported},
    {CURLE_SSL_ENGINE_SETFAILED, kWebErrorSSLNotSupported},
    {CURLE_USE_SSL_FAILED, kWebErrorSSLNotSupported},
    {CURLE_SSL_ENGINE_INITFAILED, kWebErrorSSLNotSupported},
    {CURLE_SEND_ERROR, kWebErrorFailedToSendData},
    {CURLE_RECV_ERROR, kWebErrorFailedToReceiveData},
    {CURLE_SSL_CERTPROBLEM, kWebErrorSSLCertificateError},
    {CURLE_SSL_CIPHER, kWebErrorSSLCipherNotAvailable},
    {CURLE_PEER_FAILED_VERIFICATION, kWebErrorSSLCACertError},  // CURLE_SSL_CACERT's number (60)
    {CURLE_BAD_CONTENT_ENCODING, kWebErrorUnrecognizedContentEncoding},
    {CURLE_LOGIN_DENIED, kWebErrorLoginFailed},
    {CURLE_SSL_SHUTDOWN_FAILED, kWebErrorSSLShutdownFailed},
};
}  // namespace

const char* WebErrorName(int32_t code)
{
    if (code < 0 || code > kWebErrorNoInternetConnection)
        return nullptr;
    return kWebErrorNames[code];
}

WebError WebResultFromCurl(int curlResult)
{
    for (const CurlResultEntry& entry : kCurlResults)
        if (entry.result == curlResult)
            return entry.code;
    return kWebErrorUnknown;
}
