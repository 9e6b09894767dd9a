#pragma once
// libwebsockets is opened when the first web-socket host listens rather than linked into the
// player: a game that never offers a web-socket host does not map the library and its
// dependencies or bind its symbols at start. The host calls the library through this table.
#include <libwebsockets.h>

// The entries the host calls, as X(symbol, field): the table and its lookups are made from this list.
#define QNET_WEBSOCKET_FUNCTIONS(X)                     \
    X(lws_set_log_level, set_log_level)                 \
    X(lws_create_context, create_context)               \
    X(lws_context_destroy, context_destroy)             \
    X(lws_get_vhost_by_name, get_vhost_by_name)         \
    X(lws_get_vhost_listen_port, get_vhost_listen_port) \
    X(lws_get_context, get_context)                     \
    X(lws_context_user, context_user)                   \
    X(lws_callback_http_dummy, callback_http_dummy)     \
    X(lws_is_first_fragment, is_first_fragment)         \
    X(lws_is_final_fragment, is_final_fragment)         \
    X(lws_write, write)                                 \
    X(lws_callback_on_writable, callback_on_writable)   \
    X(lws_close_reason, close_reason)                   \
    X(lws_service, service)                             \
    X(lws_get_socket_fd, get_socket_fd)

struct QNetWebSocketFunctions
{
#define QNET_WEBSOCKET_FIELD(symbol, field) decltype(&::symbol) field;
    QNET_WEBSOCKET_FUNCTIONS(QNET_WEBSOCKET_FIELD)
#undef QNET_WEBSOCKET_FIELD
};

// The library's functions, opening it on the first call; null when it cannot be opened (said once,
// "Unable to load <library>: <reason>"). Thread-safe.
const QNetWebSocketFunctions* OpenQNetWebSocketLibrary();
// The table of a library already opened (the host's calls after it listens); null before.
const QNetWebSocketFunctions* QNetWebSocketLibrary();
