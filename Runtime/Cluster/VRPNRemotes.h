#pragma once
// The VRPN remote objects cluster input reads: an analog, a button and a tracker device on a
// server, each named "device@host[:port]". A remote opens (or shares) the server's connection,
// registers its device as a sender and its report type, and hands each report to its change
// handlers during mainloop.

#include "Cluster/VRPNConnection.h"

#include <cstdint>

enum
{
    // Channels one analog report may carry; a report of more keeps the first ones.
    kVRPNAnalogChannelMax = 128
};

struct vrpn_AnalogReport
{
    double msgTime;
    int32_t num_channel;
    double channel[kVRPNAnalogChannelMax];
};

struct vrpn_ButtonReport
{
    double msgTime;
    int32_t button;
    int32_t state;
};

struct vrpn_TrackerReport
{
    double msgTime;
    int32_t sensor;
    double pos[3];
    // x, y, z, w
    double quat[4];
};

typedef void (*vrpn_ANALOGCHANGEHANDLER)(void* userdata, const vrpn_AnalogReport& report);
typedef void (*vrpn_BUTTONCHANGEHANDLER)(void* userdata, const vrpn_ButtonReport& report);
typedef void (*vrpn_TRACKERCHANGEHANDLER)(void* userdata, const vrpn_TrackerReport& report);

class vrpn_BaseRemote
{
public:
    virtual ~vrpn_BaseRemote();
    // Runs the connection: reads what has arrived and calls the handlers. 0 while connected.
    int mainloop();
    // Null when the name holds no server.
    VRPNConnection* connectionPtr() const { return d_connection; }
    bool connected() const { return d_connection != nullptr && d_connection->connected(); }

protected:
    // `name` is "device@server"; `connection` may be given, else one is opened from the name.
    vrpn_BaseRemote(const char* name, VRPNConnection* connection, const char* type);
    static void Dispatch(void* self, const VRPNMessage& message);
    virtual void Handle(const VRPNMessage& message) = 0;

    VRPNConnection* d_connection;
    bool d_ownsConnection;
    int32_t d_sender;
    int32_t d_type;
};

class vrpn_Analog_Remote : public vrpn_BaseRemote
{
public:
    explicit vrpn_Analog_Remote(const char* name, VRPNConnection* connection = nullptr);
    int register_change_handler(void* userdata, vrpn_ANALOGCHANGEHANDLER handler);

private:
    void Handle(const VRPNMessage& message) override;
    struct Entry
    {
        void* userdata;
        vrpn_ANALOGCHANGEHANDLER handler;
    };
    dynamic_array<Entry> d_handlers;
};

class vrpn_Button_Remote : public vrpn_BaseRemote
{
public:
    explicit vrpn_Button_Remote(const char* name, VRPNConnection* connection = nullptr);
    int register_change_handler(void* userdata, vrpn_BUTTONCHANGEHANDLER handler);

private:
    void Handle(const VRPNMessage& message) override;
    struct Entry
    {
        void* userdata;
        vrpn_BUTTONCHANGEHANDLER handler;
    };
    dynamic_array<Entry> d_handlers;
};

class vrpn_Tracker_Remote : public vrpn_BaseRemote
{
public:
    explicit vrpn_Tracker_Remote(const char* name, VRPNConnection* connection = nullptr);
    // `sensor` -1 for every sensor.
    int register_change_handler(void* userdata, vrpn_TRACKERCHANGEHANDLER handler, int32_t sensor = -1);

private:
    void Handle(const VRPNMessage& message) override;
    struct Entry
    {
        void* userdata;
        vrpn_TRACKERCHANGEHANDLER handler;
        int32_t sensor;
    };
    dynamic_array<Entry> d_handlers;
};

// The report types' names on the wire.
extern const char* const kVRPNAnalogType;
extern const char* const kVRPNButtonType;
extern const char* const kVRPNTrackerType;
