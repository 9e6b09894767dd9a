// The web-socket host's delivery rate against libwebsockets alone: one client (a libwebsockets
// client on a thread of its own) sends 20k binary frames of 101 bytes (the channel byte and 100
// payload bytes) to the transport's web-socket host, whose messages the main thread takes with
// Receive while the reactor thread services the host (ThreadAwakeTimeout 1 ms); then the same
// client sends the same frames to a plain libwebsockets server whose receive callback counts them,
// serviced by the main thread, in the same run. Reported: messages per second of each, their ratio
// (QNet / plain), and the CPU time per message of each with its ratio.
#include "BenchmarkSmoke.h"
#include "QNetBenchmarkRun.h"
#include "QNet/QNetManager.h"
#include "QNet/QNetWebSocketHost.h"

#include <benchmark/benchmark.h>
#include <libwebsockets.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// The sending client: frames go out as fast as the connection lets it write.
struct Client
{
    int64_t toSend = 0;
    int64_t sent = 0;
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
    uint8_t frame[LWS_PRE + 101] = {};

    static int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length)
    {
        Client* self = static_cast<Client*>(lws_context_user(lws_get_context(wsi)));
        switch (reason)
        {
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            lws_callback_on_writable(wsi);
            return 0;
        case LWS_CALLBACK_CLIENT_WRITEABLE:
            if (self->sent < self->toSend)
            {
                lws_write(wsi, self->frame + LWS_PRE, 101, LWS_WRITE_BINARY);
                ++self->sent;
                lws_callback_on_writable(wsi);
            }
            return 0;
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            self->failed = true;
            return 0;
        default:
            return lws_callback_http_dummy(wsi, reason, user, in, length);
        }
    }

    // Connects to the port and writes every frame; returns when told to stop.
    void Main(int port)
    {
        lws_protocols protocols[2] = {};
        protocols[0].name = "qorvagame";
        protocols[0].callback = &Client::Callback;
        lws_context_creation_info info;
        memset(&info, 0, sizeof(info));
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = protocols;
        info.user = this;
        info.gid = -1;
        info.uid = -1;
        lws_context* context = lws_create_context(&info);
        lws_client_connect_info connect;
        memset(&connect, 0, sizeof(connect));
        connect.context = context;
        connect.address = "127.0.0.1";
        connect.port = port;
        connect.path = "/";
        connect.host = "127.0.0.1";
        connect.origin = "127.0.0.1";
        connect.protocol = "qorvagame";
        connect.ietf_version_or_minus_one = -1;
        lws_client_connect_via_info(&connect);
        while (!done.load() && !failed.load())
            lws_service(context, -1), std::this_thread::yield();
        lws_context_destroy(context);
    }
};

QNetBenchRun QNetHostRun(int64_t messages)
{
    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 1;
    QNetManager manager(global);
    ConnectionConfig config;
    config.AddChannel(3);
    HostTopology topology(config, 2);
    topology.m_ReceivedPoolSize = 4096;
    manager.AddWebSocketHost(topology, "127.0.0.1", 0);
    Client client;
    client.toSend = messages;
    std::thread sender([&] { client.Main(manager.GetWebSocketHost()->GetLocalPort()); });
    std::vector<uint8_t> buffer(4096);
    int host = 0, id = 0, channel = 0, size = 0;
    uint8_t error = kOk;
    QNetBenchRun run;
    double wall = 0, cpu = 0;
    bool started = false;
    while (run.delivered < messages && !client.failed.load())
    {
        const QNetEventType type = manager.Receive(&host, &id, &channel, buffer.data(), int(buffer.size()), &size, &error);
        if (type == kEventConnect)
        {
            started = true;
            wall = QNetBenchWallSeconds();
            cpu = QNetBenchCpuSeconds();
        }
        else if (type == kEventData)
            ++run.delivered;
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    run.wall = started ? QNetBenchWallSeconds() - wall : 0;
    run.cpu = started ? QNetBenchCpuSeconds() - cpu : 0;
    client.done = true;
    sender.join();
    return run;
}

struct PlainServer
{
    int64_t received = 0;
    bool connected = false;
    static int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length)
    {
        PlainServer* self = static_cast<PlainServer*>(lws_context_user(lws_get_context(wsi)));
        if (reason == LWS_CALLBACK_ESTABLISHED)
            self->connected = true;
        else if (reason == LWS_CALLBACK_RECEIVE && lws_is_final_fragment(wsi))
            ++self->received;
        else
            return lws_callback_http_dummy(wsi, reason, user, in, length);
        return 0;
    }
};

QNetBenchRun PlainRun(int64_t messages)
{
    PlainServer server;
    lws_protocols protocols[2] = {};
    protocols[0].name = "qorvagame";
    protocols[0].callback = &PlainServer::Callback;
    protocols[0].per_session_data_size = 8;
    lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = 0;
    info.iface = "127.0.0.1";
    info.protocols = protocols;
    info.user = &server;
    info.gid = -1;
    info.uid = -1;
    info.fd_limit_per_thread = 32;
    lws_context* context = lws_create_context(&info);
    const int port = lws_get_vhost_listen_port(lws_get_vhost_by_name(context, "default"));
    Client client;
    client.toSend = messages;
    std::thread sender([&] { client.Main(port); });
    QNetBenchRun run;
    while (!server.connected && !client.failed.load())
        lws_service(context, -1), std::this_thread::yield();
    const double wall = QNetBenchWallSeconds(), cpu = QNetBenchCpuSeconds();
    while (server.received < messages && !client.failed.load())
        lws_service(context, 0);
    run.wall = QNetBenchWallSeconds() - wall;
    run.cpu = QNetBenchCpuSeconds() - cpu;
    run.delivered = server.received;
    client.done = true;
    sender.join();
    lws_context_destroy(context);
    return run;
}

void BM_QNetWebSocketHostAgainstLibwebsockets(benchmark::State& state)
{
    lws_set_log_level(LLL_ERR, nullptr);
    const int64_t messages = SmokeSize(20000, 100);
    QNetBenchRun plain, qnet;
    for (auto _ : state)
    {
        plain = PlainRun(messages);
        qnet = QNetHostRun(messages);
    }
    const double plainRate = plain.delivered / plain.wall, qnetRate = qnet.delivered / qnet.wall;
    state.counters["qnet_msgs_per_s"] = qnetRate;
    state.counters["lws_msgs_per_s"] = plainRate;
    state.counters["qnet_over_lws"] = qnetRate / plainRate;
    state.counters["qnet_cpu_ns_per_msg"] = qnet.cpu / qnet.delivered * 1e9;
    state.counters["lws_cpu_ns_per_msg"] = plain.cpu / plain.delivered * 1e9;
    state.counters["cpu_ratio"] = (qnet.cpu / qnet.delivered) / (plain.cpu / plain.delivered);
}
BENCHMARK(BM_QNetWebSocketHostAgainstLibwebsockets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
