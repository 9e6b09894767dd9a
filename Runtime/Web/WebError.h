#pragma once
// The outcome codes of web requests, their script-visible names and the mapping from libcurl's
// results.

#include <cstdint>

enum WebError : int32_t
{
    kWebErrorOK = 0,
    kWebErrorOKCached = 1,  // the download handler had the content without a transfer
    kWebErrorUnknown = 2,
    kWebErrorSDKError = 3,
    kWebErrorUnsupportedProtocol = 4,
    kWebErrorMalformattedUrl = 5,
    kWebErrorCannotResolveProxy = 6,
    kWebErrorCannotResolveHost = 7,
    kWebErrorCannotConnectToHost = 8,
    kWebErrorAccessDenied = 9,
    kWebErrorGenericHttpError = 10,
    kWebErrorWriteError = 11,
    kWebErrorReadError = 12,
    kWebErrorOutOfMemory = 13,
    kWebErrorTimeout = 14,
    kWebErrorHTTPPostError = 15,
    kWebErrorSSLCannotConnect = 16,
    kWebErrorAborted = 17,
    kWebErrorTooManyRedirects = 18,
    kWebErrorReceivedNoData = 19,
    kWebErrorSSLNotSupported = 20,
    kWebErrorFailedToSendData = 21,
    kWebErrorFailedToReceiveData = 22,
    kWebErrorSSLCertificateError = 23,
    kWebErrorSSLCipherNotAvailable = 24,
    kWebErrorSSLCACertError = 25,
    kWebErrorUnrecognizedContentEncoding = 26,
    kWebErrorLoginFailed = 27,
    kWebErrorSSLShutdownFailed = 28,
    kWebErrorRedirectLimitInvalid = 29,
    kWebErrorInvalidRedirect = 30,
    kWebErrorCannotModifyRequest = 31,
    kWebErrorHeaderNameContainsInvalidCharacters = 32,
    kWebErrorHeaderValueContainsInvalidCharacters = 33,
    kWebErrorCannotOverrideSystemHeaders = 34,
    kWebErrorAlreadySent = 35,
    kWebErrorInvalidMethod = 36,
    kWebErrorNotImplemented = 37,
    kWebErrorNoInternetConnection = 38,
};

// The name scripts read as the error text; null for 0, 1 and codes outside 2 to 38.
const char* WebErrorName(int32_t code);

// libcurl's result number (CURLcode) as a web request code.
WebError WebResultFromCurl(int curlResult);
