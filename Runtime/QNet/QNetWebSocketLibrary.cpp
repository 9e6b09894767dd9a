#include "QNet/QNetWebSocketLibrary.h"

#include "Foundation/Utilities/OpenedLibrary.h"
#include "QNet/QNetLog.h"

namespace
{
// The name the library's link file resolves to (set by the build).
const char kLibraryName[] = QORVA_LIBWEBSOCKETS_NAME;

// Never destroyed: the library stays mapped for the rest of the process (contexts may be made
// again later).
OpenedLibrary::Lazy<QNetWebSocketFunctions>& WebSocketLibrary()
{
    static OpenedLibrary::Lazy<QNetWebSocketFunctions>* library = new OpenedLibrary::Lazy<QNetWebSocketFunctions>;
    return *library;
}

bool OpenWebSocketLibrary(const char* name, QNetWebSocketFunctions& functions, std::string& error)
{
    void* library = OpenedLibrary::Open(name, RTLD_NOW);
    QNetWebSocketFunctions f = {};
    bool complete = library != nullptr;
#define QNET_WEBSOCKET_FIND(symbol, field) complete = complete && OpenedLibrary::Find(library, #symbol, f.field);
    QNET_WEBSOCKET_FUNCTIONS(QNET_WEBSOCKET_FIND)
#undef QNET_WEBSOCKET_FIND
    return OpenedLibrary::Finish(library, complete, f, functions, error);
}

void ReportWebSocketLibraryMissing(const char* name, const char* reason)
{
    QNetError("Unable to load %s: %s", name, reason);
}
}  // namespace

const QNetWebSocketFunctions* OpenQNetWebSocketLibrary()
{
    return OpenedLibrary::OpenOnce(WebSocketLibrary(), kLibraryName, OpenWebSocketLibrary,
                                   ReportWebSocketLibraryMissing);
}

const QNetWebSocketFunctions* QNetWebSocketLibrary() { return OpenedLibrary::Opened(WebSocketLibrary()); }
