#pragma once
// The UDP socket layer: a non-blocking socket object, the opening of a host's (dual-stack) socket,
// numeric address conversion, address texts and the machine's broadcast addresses. No name is
// ever resolved. Families at this layer's edge are 2 (IPv4) and 23 (IPv6).

#include "Foundation/Strings/QorvaString.h"

#include <cstddef>
#include <cstdint>

const int kFamilyIPv4 = 2;
const int kFamilyIPv6 = 23;

class UdpSocket
{
public:
    // A new IPv4 socket, owned.
    UdpSocket();
    // Adopts a handle and makes it non-blocking; owned when the handle is valid.
    explicit UdpSocket(int handle, int family = kFamilyIPv4);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    int SendTo(const void* bytes, size_t length, const void* address, int addressLength);
    // The datagram's length (more than `size` when it did not fit), 0, or -1 (also when nothing is
    // waiting); addressLength in and out.
    int ReceiveFrom(void* buffer, size_t size, void* address, int* addressLength);
    bool EnableBroadcast();
    void Close();

    int GetHandle() const { return m_Handle; }
    bool IsValid() const { return m_Handle >= 0; }
    int GetFamily() const { return m_Family; }

private:
    int m_Handle;
    bool m_Owned;
    int m_Family;
};

// The bound port of a handle, or -1.
int LocalPort(int handle);
// For a failed result (< 0) whose error is not `tolerated`: logs "Socket: <text>, error: ..." when
// a text is given and returns true. Otherwise false.
bool CheckSocketError(int result, const char* text, int tolerated = 0);
// A bound (still blocking) socket on the address (null or empty: any) and port, or -1; `family`
// receives 23 for a dual-stack socket, 2 for IPv4.
int OpenHostSocket(const char* address, int port, int* family);
// What a socket's buffers were asked to hold and were given, in bytes (0 when not read).
struct SocketBufferSizes
{
    int receiveAsked = 0, receiveGot = 0;
    int sendAsked = 0, sendGot = 0;
};
// Makes the socket's receive and send buffers hold at least `bytes` of datagrams, within what the
// system allows (a buffer already that large is left alone); logs one warning when the system
// gives less than asked. The sizes asked and got, as the socket then holds them; more than a socket
// option can say (65,535 connections of 65,535-byte packets) is asked as the largest it can.
SocketBufferSizes SizeSocketBuffers(int handle, size_t bytes);
// Fills a socket address for a numeric text in the given family; its length, or -1.
int ParseAddress(const char* text, int port, void* address, size_t size, int family);
QorvaStr AddressToText(const void* address, int length);
// Whether two socket addresses name the same family, address and port.
bool SameAddress(const void* a, int aLength, const void* b, int bLength);
bool AddressToHostAndPort(const void* address, int length, char* host, size_t hostSize, int* port);
// The broadcast addresses (IPv4, network order) of the interfaces that are up, can broadcast and
// are no loopback; their count, or -1.
int ListBroadcastAddresses(uint32_t* addresses, int capacity);
// The system's message for a socket error, from a static buffer.
const char* SystemErrorText(int error);
