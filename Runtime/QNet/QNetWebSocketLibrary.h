#pragma once
// libwebsockets is opened when the first web-socket host listens rather than linked into the
// player: a game that never offers a web-socket host does not map the library and its
// dependencies or bind its symbols at start. The host calls the library through this table.
#include <libwebsockets.h>

struct QNetWebSocketFunctions
{
    decltype(&::lws_set_log_level) set_log_level;
    decltype(&::lws_create_context) create_context;
    decltype(&::lws_context_destroy) context_destroy;
    decltype(&::lws_get_vhost_by_name) get_vhost_by_name;
    decltype(&::lws_get_vhost_listen_port) get_vhost_listen_port;
    decltype(&::lws_get_context) get_context;
    decltype(&::lws_context_user) context_user;
    decltype(&::lws_callback_http_dummy) callback_http_dummy;
    decltype(&::lws_is_first_fragment) is_first_fragment;
    decltype(&::lws_is_final_fragment) is_final_fragment;
    decltype(&::lws_write) write;
    decltype(&::lws_callback_on_writable) callback_on_writable;
    decltype(&::lws_close_reason) close_reason;
    decltype(&::lws_service) service;
    decltype(&::lws_get_socket_fd) get_socket_fd;
};

// The library's functions, opening it on the first call; null when it cannot be opened (said once,
// "Unable to load <library>: <reason>"). Thread-safe.
const QNetWebSocketFunctions* OpenQNetWebSocketLibrary();
// The table of a library already opened (the host's calls after it listens); null before.
const QNetWebSocketFunctions* QNetWebSocketLibrary();
