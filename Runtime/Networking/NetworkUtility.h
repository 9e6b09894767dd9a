#pragma once
// Small services that ask the operating system directly: a host name's IPv4 address (through the
// system resolver, following CNAME aliases), the machine's IPv4 addresses and the local address of
// outgoing traffic.

#include "Foundation/Strings/QorvaString.h"
#include "Platform/PeerKit/PeerTypes.h"

#include <cstddef>
#include <cstdint>

// Each local address text takes a slot of 16 bytes (NUL-padded); at most 10 are listed.
const int kMaxLocalIPs = 10;
const int kLocalIPLength = 16;
// A CNAME chain longer than this (or a loop) is a failed lookup.
const int kMaxCNameHops = 16;

// What one DNS answer held: the first record's IPv4 address, or the alias it names.
enum DnsAnswerKind
{
    kDnsAnswerInvalid,
    kDnsAnswerAddress,
    kDnsAnswerAlias,
};
// Reads a received DNS answer (every length and offset checked); the first record decides.
DnsAnswerKind ParseDnsAnswer(const uint8_t* message, size_t length, uint32_t& address, QorvaStr& alias);

// Asks for the A records of a name; returns the answer's length, or a negative code on failure. The
// system resolver by default; tests install a stand-in.
typedef int (*DnsQueryFunc)(const char* name, uint8_t* answer, size_t capacity);
void SetDnsQueryFunc(DnsQueryFunc query);

// The dotted IPv4 text of a host name, or false with the console line the lookup failed with.
bool DNSLookup(const char* name, QorvaStr& result);

// Lists this machine's IPv4 addresses (the loopback address left out, at most 10) into out.
int GetLocalIPs(char out[kMaxLocalIPs][kLocalIPLength]);
// The selection behind GetLocalIPs over a given list of addresses (host byte order kept as dotted
// texts): "127.0.0.1" takes no slot and the eleventh address is dropped.
int SelectLocalIPs(const char* const* addresses, int count, char out[kMaxLocalIPs][kLocalIPLength]);
// The local address the system picks for outgoing traffic, "0.0.0.0" when there is none.
QorvaStr GetLocalIP();

// Fills the IPv4 part of an address that has none (its port stays) from a host name: the DNS lookup
// first, then the system's own name resolution; when both fail, logs the message as an error and
// leaves the address as it was. An address that already has an IPv4 part is left alone.
void ResolveAddress(SystemAddress& address, const char* host, const char* errorMessage);
// True when one of the local addresses lies outside the private ranges (10/8, 169.254/16,
// 172.16/12, 192.168/16, each without its first and last address) and is not 127.0.0.1.
bool HavePublicAddress();
// An address text as scripts set one: a dotted address with an optional ":port", "localhost" with an
// optional port (127.0.0.1), or a host name that is resolved (the port stays).
void ParseAddressText(const char* text, SystemAddress& address);
// The test behind HavePublicAddress over a given list of dotted texts.
bool HasPublicAddress(const char* const* addresses, int count);
