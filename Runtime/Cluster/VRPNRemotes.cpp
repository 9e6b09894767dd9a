/*
 * Turns the messages of a VRPN connection into analog, button and tracker reports. The base
 * constructor takes or acquires a connection, registers the device name and message type there and
 * subscribes Dispatch, which leads each matching message to Handle. Handle checks the body size,
 * decodes the big-endian fields and calls the registered handlers in the order they were added.
 * Remotes can share a connection, so the mainloop of one may deliver reports to the others.
 */
#include "Cluster/VRPNRemotes.h"

#include <cstring>

// The connection matches types by name, so a spelling that differs from the server's would leave
// these messages undelivered.
const char* const kVRPNAnalogType = "vrpn_Analog Channel";
const char* const kVRPNButtonType = "vrpn_Button Change";
const char* const kVRPNTrackerType = "vrpn_Tracker Pos_Quat";

namespace
{
double MessageTime(const VRPNMessage& message)
{
    // 10 seconds and 250000 microseconds give 10.25.
    return double(message.seconds) + double(message.microseconds) * 1e-6;
}
}  // namespace

// The name splits at its first '@': "Tracker0@lab:3884" is device "Tracker0" at "lab:3884". A
// connection passed in takes precedence over the address and is not released by the remote. With
// neither, the remote stays idle and mainloop answers -1.
vrpn_BaseRemote::vrpn_BaseRemote(const char* name, VRPNConnection* connection, const char* type)
    : d_connection(connection), d_ownsConnection(false), d_sender(-1), d_type(-1)
{
    const char* at = name != nullptr ? strchr(name, '@') : nullptr;
    if (d_connection == nullptr && at != nullptr)
    {
        d_connection = VRPNConnection::Acquire(at + 1);
        d_ownsConnection = d_connection != nullptr;
    }
    if (d_connection == nullptr)
        return;
    const QorvaStr device = at != nullptr ? QorvaStr(name, size_t(at - name)) : QorvaStr(name != nullptr ? name : "");
    d_sender = d_connection->RegisterSender(device.c_str());
    d_type = d_connection->RegisterType(type);
    // Here `this` is a vrpn_BaseRemote pointer, the same type Dispatch casts the void pointer back
    // to.
    d_connection->RegisterHandler(d_type, d_sender, &vrpn_BaseRemote::Dispatch, this);
}

vrpn_BaseRemote::~vrpn_BaseRemote()
{
    if (d_connection == nullptr)
        return;
    // Must come before Release, which may delete the connection. If other remotes keep it alive, a
    // handler left behind would be called on a destroyed object.
    d_connection->UnregisterHandlers(this);
    if (d_ownsConnection)
        d_connection->Release();
}

int vrpn_BaseRemote::mainloop()
{
    return d_connection != nullptr ? d_connection->mainloop() : -1;
}

void vrpn_BaseRemote::Dispatch(void* self, const VRPNMessage& message)
{
    static_cast<vrpn_BaseRemote*>(self)->Handle(message);
}

vrpn_Analog_Remote::vrpn_Analog_Remote(const char* name, VRPNConnection* connection)
    : vrpn_BaseRemote(name, connection, kVRPNAnalogType), d_handlers(kMemClusterInput)
{
}

int vrpn_Analog_Remote::register_change_handler(void* userdata, vrpn_ANALOGCHANGEHANDLER handler)
{
    if (handler == nullptr)
        return -1;
    d_handlers.push_back(Entry{userdata, handler});
    return 0;
}

void vrpn_Analog_Remote::Handle(const VRPNMessage& message)
{
    // f64 count, then that many f64 values; a count the body cannot hold is refused.
    if (message.bodySize < 8)
        return;
    const double count = VRPNReadBEDouble(message.body);
    // The negated test also refuses NaN. A body of 40 bytes allows at most (40 - 8) / 8 = 4
    // values, and testing before the conversion keeps the count within int32_t.
    if (!(count >= 0.0) || count > double((message.bodySize - 8) / 8))
        return;
    vrpn_AnalogReport report;
    report.msgTime = MessageTime(message);
    const int32_t sent = int32_t(count);
    // Channels beyond kVRPNAnalogChannelMax are dropped, and only the first num_channel entries
    // are filled in.
    report.num_channel = sent < kVRPNAnalogChannelMax ? sent : kVRPNAnalogChannelMax;
    for (int32_t i = 0; i < report.num_channel; ++i)
        report.channel[i] = VRPNReadBEDouble(message.body + 8 + 8 * i);
    for (size_t i = 0; i < d_handlers.size(); ++i)
        d_handlers[i].handler(d_handlers[i].userdata, report);
}

vrpn_Button_Remote::vrpn_Button_Remote(const char* name, VRPNConnection* connection)
    : vrpn_BaseRemote(name, connection, kVRPNButtonType), d_handlers(kMemClusterInput)
{
}

int vrpn_Button_Remote::register_change_handler(void* userdata, vrpn_BUTTONCHANGEHANDLER handler)
{
    if (handler == nullptr)
        return -1;
    d_handlers.push_back(Entry{userdata, handler});
    return 0;
}

void vrpn_Button_Remote::Handle(const VRPNMessage& message)
{
    // The body is two 32-bit integers, button then state; bytes after them are ignored.
    if (message.bodySize < 8)
        return;
    vrpn_ButtonReport report;
    report.msgTime = MessageTime(message);
    report.button = int32_t(VRPNReadBE32(message.body));
    report.state = int32_t(VRPNReadBE32(message.body + 4));
    for (size_t i = 0; i < d_handlers.size(); ++i)
        d_handlers[i].handler(d_handlers[i].userdata, report);
}

vrpn_Tracker_Remote::vrpn_Tracker_Remote(const char* name, VRPNConnection* connection)
    : vrpn_BaseRemote(name, connection, kVRPNTrackerType), d_handlers(kMemClusterInput)
{
}

int vrpn_Tracker_Remote::register_change_handler(void* userdata, vrpn_TRACKERCHANGEHANDLER handler, int32_t sensor)
{
    if (handler == nullptr)
        return -1;
    d_handlers.push_back(Entry{userdata, handler, sensor});
    return 0;
}

void vrpn_Tracker_Remote::Handle(const VRPNMessage& message)
{
    // i32 sensor, 4 bytes of padding, 3 f64 position, 4 f64 quaternion.
    if (message.bodySize < 8 + 7 * 8)
        return;
    vrpn_TrackerReport report;
    report.msgTime = MessageTime(message);
    report.sensor = int32_t(VRPNReadBE32(message.body));
    for (int i = 0; i < 3; ++i)
        report.pos[i] = VRPNReadBEDouble(message.body + 8 + 8 * i);
    // The position fills offsets 8 to 31, so the quaternion starts at 32 and ends at 64, the
    // smallest size accepted above.
    for (int i = 0; i < 4; ++i)
        report.quat[i] = VRPNReadBEDouble(message.body + 32 + 8 * i);
    for (size_t i = 0; i < d_handlers.size(); ++i)
        if (d_handlers[i].sensor < 0 || d_handlers[i].sensor == report.sensor)
            d_handlers[i].handler(d_handlers[i].userdata, report);
}
