/*
 * Runs a connection protocol over one IPv4 UDP socket, with a handshake, optional encryption,
 * ordered reliable delivery, fragments, pings and named remote calls. Incoming datagrams pass
 * through HandleDatagram to the handler for their kind, and what is meant for the user lands in a
 * queue that Receive empties, plugins first. Outgoing messages run from Send through SendMessage
 * to SendOn, and RunTimers repeats what was not acknowledged. The shared state sits behind one
 * recursive lock and is driven by the peer's own thread or by Update. Startup has to succeed
 * before anything can be sent.
 */
#include "Platform/PeerKit/RakPeerInterface.h"

#include <algorithm>

#include "Platform/PeerKit/StringCompressor.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Threads/Thread.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace RakNet
{
// Steady time in milliseconds: it does not jump when the wall clock is set, but its zero point is
// arbitrary and differs between machines. A time from another peer needs the clockLead correction
// before it can be compared with ours.
uint64_t GetTime()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace RakNet

namespace
{
// Datagram kinds of the peer's own wire format; every number is big-endian.
enum DatagramKind : uint8_t
{
    // The requester's 32-byte public key follows the password, so the shortest request is 13 + 0 +
    // 32 = 45 bytes. An accept likewise ends with an encryption flag and, when that is 1, the
    // accepting end's key.
    kConnectRequest = 0xA1,   // magic, guid, password length, password
    kConnectAccept = 0xA2,    // guid, the requester's address as seen (4 + 2)
    kConnectRefused = 0xA3,   // reason (a message id), guid
    kData = 0xA4,             // flags, sequence number, payload
    kAck = 0xA5,              // sequence number
    kPing = 0xA8,             // sender time
    kPingReply = 0xA9,        // echoed time, replier time
    kUnconnectedPing = 0xAA,  // sender time, only-when-accepting flag
    kUnconnectedPong = 0xAB,  // echoed time, replier time, replier guid
    kSecure = 0xAC            // nonce counter, AES-256-GCM ciphertext of one inner datagram, tag
};

const uint8_t kMagic[3] = {'Q', 'P', 'K'};
// The reliability (0 to 4) takes the low three bits and the flags the bits above, so one byte
// holds both: an ordered fragment with more to come carries 3 | 0x08 = 0x0B.
const uint8_t kFlagReliabilityMask = 0x07;
const uint8_t kFlagMoreFragments = 0x08;
const uint8_t kFlagDisconnect = 0x10;
const size_t kDataHeader = 1 + 1 + 4;
// A full piece makes a datagram of 6 + 1200 = 1206 bytes, or 1231 once sealed (a kind byte, 8
// counter bytes and a 16-byte tag more). That has to stay within kMaxDatagram, the size of the
// receive buffer, because recvfrom cuts off what does not fit.
const size_t kMaxPayload = 1200;
const size_t kMaxDatagram = 1500;
// The password length travels in one byte, so 255 is the most a request can state.
const size_t kMaxPassword = 255;
// How many reliable datagrams may be sent and not yet acknowledged; later ones queue in
// Connection::waiting.
const uint32_t kSendWindow = 256;
const uint32_t kReceiveWindow = 4096;
const uint32_t kMaxMessageBytes = 16 * 1024 * 1024;
const uint64_t kPingInterval = 1000;
const uint64_t kMinResendInterval = 100;
const uint64_t kCloseLinger = 1000;
const uint32_t kDefaultTimeout = 10000;
const size_t kKeyBytes = 32;
const size_t kNonceBytes = 12;
const size_t kTagBytes = 16;

typedef std::vector<uint8_t, stl_allocator<uint8_t, kMemNetwork>> Bytes;

void PutU16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void PutU32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}
void PutU64(Bytes& out, uint64_t v)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}
// Reads big-endian, so the bytes 0x12 0x34 give 0x1234. It does no length check: the caller must
// have made sure that `bytes` bytes (at most 8) are there.
uint64_t GetBE(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

bool IsReliable(PacketReliability r) { return r == RELIABLE || r == RELIABLE_ORDERED || r == RELIABLE_SEQUENCED; }

// A reliable datagram kept in its plain form until its ack arrives, so that each resend can be
// sealed anew.
struct Unacked
{
    Bytes datagram;
    uint64_t lastSent;
};

// What is known about one remote end, from the handshake until Remove or CloseSocket deletes it.
// State::connections holds pointers, so the object stays in place while the vector grows. Code
// that calls something which can end the connection must not touch it afterwards.
struct Connection
{
    SystemAddress address;
    RakNetGUID guid;
    SystemAddress seenAs;  // this peer's address as the other end reported it
    bool incoming = false;
    bool closing = false;  // a disconnection was queued; removed once confirmed or after a linger
    uint64_t closeBy = 0;
    uint64_t lastReceive = 0;
    uint64_t nextPing = 0;
    uint32_t timeout = kDefaultTimeout;
    // Reliable stream (every reliable kind shares one order).
    uint32_t nextReliable = 0;
    uint32_t expectedReliable = 0;
    // Datagrams that came before their turn, keyed by sequence number. They are stored from the
    // flags byte on, so the payload starts at offset 5.
    std::map<uint32_t, Bytes, std::less<uint32_t>, stl_allocator<std::pair<const uint32_t, Bytes>, kMemNetwork>> held;
    std::map<uint32_t, Unacked, std::less<uint32_t>, stl_allocator<std::pair<const uint32_t, Unacked>, kMemNetwork>> unacked;
    std::deque<Bytes, stl_allocator<Bytes, kMemNetwork>> waiting;  // reliable datagrams beyond the send window
    Bytes partial;                                                  // fragments of a long message so far
    // Unreliable sequenced.
    uint32_t nextSequenced = 0;
    uint32_t newestSequenced = 0;
    // Without this a first datagram numbered 0 would equal newestSequenced and be dropped as a
    // repeat.
    bool anySequenced = false;
    // Pings: the last round trip, their average and the other clock's lead over ours.
    int lastPing = -1;
    int64_t pingTotal = 0;
    int pingCount = 0;
    int64_t clockLead = 0;
    bool haveClockLead = false;
    // Encryption (both ends agreed on keys in the handshake): one key each way, a nonce counter.
    bool encrypted = false;
    uint8_t sendKey[kKeyBytes] = {};
    uint8_t receiveKey[kKeyBytes] = {};
    uint64_t sendNonce = 0;
    bool reportedTampering = false;
};

// A handshake this peer started. RunTimers sends its requests and counts them down;
// HandleConnectAnswer removes it at the first well-formed answer.
struct Attempt
{
    SystemAddress address;
    Bytes password;
    unsigned attemptsLeft;
    unsigned interval;
    uint64_t nextSend;
    uint32_t timeout;
};

struct RPCEntry
{
    QorvaStr name;
    RPCFunction function;
};

sockaddr_in ToSockaddr(const SystemAddress& address)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = address.binaryAddress;
    out.sin_port = htons(address.port);
    return out;
}

// Numeric text is tried first and needs no lookup; a name gives its first IPv4 result. The address
// comes back in network byte order, as SystemAddress stores it.
bool ResolveHost(const char* host, uint32_t& binary)
{
    if (host == nullptr || host[0] == '\0')
        return false;
    in_addr numeric;
    if (inet_pton(AF_INET, host, &numeric) == 1)
    {
        binary = numeric.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    binary = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}
}  // namespace

// An X25519 key pair; the public half as 32 bytes.
struct KeyPair
{
    EVP_PKEY* key = nullptr;
    uint8_t publicKey[kKeyBytes] = {};

    // A failure at any step frees what was made and leaves `key` null, so a half-made pair is not
    // kept.
    bool Make()
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
        bool made = context != nullptr && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &key) == 1;
        EVP_PKEY_CTX_free(context);
        size_t length = kKeyBytes;
        made = made && EVP_PKEY_get_raw_public_key(key, publicKey, &length) == 1 && length == kKeyBytes;
        if (!made)
            Free();
        return made;
    }
    // Can be called again or without a key, since EVP_PKEY_free accepts null.
    void Free()
    {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    // The two directions' keys from our private half and the other end's public half; the
    // accepting end's send key is the connecting end's receive key.
    bool Derive(const uint8_t* otherPublic, bool accepting, Connection& c) const
    {
        EVP_PKEY* other = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, otherPublic, kKeyBytes);
        EVP_PKEY_CTX* context = other != nullptr ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
        uint8_t shared[kKeyBytes];
        size_t length = sizeof(shared);
        const bool derived = context != nullptr && EVP_PKEY_derive_init(context) == 1 && EVP_PKEY_derive_set_peer(context, other) == 1 &&
                             EVP_PKEY_derive(context, shared, &length) == 1 && length == kKeyBytes;
        EVP_PKEY_CTX_free(context);
        EVP_PKEY_free(other);
        if (!derived)
            return false;
        // Both ends reach the same shared secret, so a direction letter is hashed in to get two
        // different keys: 'A' for traffic to the accepting end, 'C' for the way back. Both ends
        // count their nonces from 0, so a single key for both directions would use the same nonces
        // twice.
        uint8_t toAccepting[kKeyBytes + 1], toConnecting[kKeyBytes + 1];
        std::memcpy(toAccepting, shared, kKeyBytes);
        std::memcpy(toConnecting, shared, kKeyBytes);
        toAccepting[kKeyBytes] = 'A';
        toConnecting[kKeyBytes] = 'C';
        SHA256(toAccepting, sizeof(toAccepting), accepting ? c.receiveKey : c.sendKey);
        SHA256(toConnecting, sizeof(toConnecting), accepting ? c.sendKey : c.receiveKey);
        // Set last, after both keys are in place: from here on SendOn seals and HandleDatagram
        // expects sealed input.
        c.encrypted = true;
        return true;
    }
};

// Writes the kind byte, 8 counter bytes, the ciphertext and the 16-byte tag. GCM keeps the
// ciphertext as long as the plain text, so a 5-byte ack becomes 30 bytes. The counter travels in
// the clear because the receiver rebuilds the nonce from it.
bool SealDatagram(const uint8_t* key, uint64_t counter, const uint8_t* plain, size_t length, Bytes& out)
{
    uint8_t nonce[kNonceBytes] = {};
    // The 12-byte nonce is four zero bytes and then the counter, big-endian: counter 258 ends in
    // 0x01 0x02.
    for (int i = 0; i < 8; ++i)
        nonce[4 + i] = uint8_t(counter >> (56 - 8 * i));
    out.assign(1 + 8 + length + kTagBytes, 0);
    out[0] = kSecure;
    std::memcpy(out.data() + 1, nonce + 4, 8);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0, last = 0;
    const bool sealed = context != nullptr && EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
                        EVP_EncryptUpdate(context, out.data() + 9, &written, plain, int(length)) == 1 &&
                        EVP_EncryptFinal_ex(context, out.data() + 9 + written, &last) == 1 &&
                        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, int(kTagBytes), out.data() + 9 + length) == 1;
    EVP_CIPHER_CTX_free(context);
    return sealed;
}

// False for a datagram that was not sealed with the key (changed on the way, or not ours).
bool OpenDatagram(const uint8_t* key, const uint8_t* data, size_t length, Bytes& plain)
{
    // The shortest accepted input is 25 bytes and holds an empty body. The check also keeps
    // cipherLength below from wrapping.
    if (length < 1 + 8 + kTagBytes)
        return false;
    uint8_t nonce[kNonceBytes] = {};
    std::memcpy(nonce + 4, data + 1, 8);
    const size_t cipherLength = length - 1 - 8 - kTagBytes;
    plain.assign(cipherLength, 0);
    uint8_t tag[kTagBytes];
    std::memcpy(tag, data + length - kTagBytes, kTagBytes);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0, last = 0;
    // The tag has to be set before the final step, which is where it is compared. Until that step
    // succeeds `plain` holds unverified bytes, so a caller may use it only when the result is
    // true.
    const bool opened = context != nullptr && EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
                        EVP_DecryptUpdate(context, plain.data(), &written, data + 9, int(cipherLength)) == 1 &&
                        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, int(kTagBytes), tag) == 1 &&
                        EVP_DecryptFinal_ex(context, plain.data() + written, &last) == 1;
    EVP_CIPHER_CTX_free(context);
    return opened;
}

// The working half of the peer. Apart from ThreadMain its methods take no lock themselves, so
// whoever touches the connections, attempts or received packets through them has to hold it first.
struct RakPeerInterface::State
{
    // Recursive, so a user clock that Now() calls under the lock can call back into the peer on
    // the same thread.
    mutable std::recursive_mutex lock;
    int socket = -1;
    SystemAddress bound;
    RakNetGUID guid;
    uint16_t maxConnections = 0;
    uint16_t maxIncoming = 0;
    Bytes incomingPassword;
    bool security = false;
    KeyPair keys;  // made at start-up; a secured peer asks its connecting peers to encrypt
    bool occasionalPing = false;
    bool callerThread = false;
    int sleepMs = 1;
    uint32_t defaultTimeout = kDefaultTimeout;
    std::function<uint64_t()> clock;
    std::vector<Connection*, stl_allocator<Connection*, kMemNetwork>> connections;
    std::vector<Attempt, stl_allocator<Attempt, kMemNetwork>> attempts;
    std::deque<Packet*, stl_allocator<Packet*, kMemNetwork>> received;
    std::vector<PluginInterface*> plugins;
    std::vector<RPCEntry, stl_allocator<RPCEntry, kMemNetwork>> procedures;
    Thread thread;
    bool threadRunning = false;

    uint64_t Now() const { return clock ? clock() : RakNet::GetTime(); }

    // Compares address and port. Closing connections are found too, so a caller that must not use
    // one checks `closing` itself.
    Connection* Find(const SystemAddress& address) const
    {
        for (Connection* c : connections)
            if (c->address == address)
                return c;
        return nullptr;
    }
    // The pointer leads into the vector and holds only until an attempt is added or erased.
    Attempt* FindAttempt(const SystemAddress& address)
    {
        for (Attempt& a : attempts)
            if (a.address == address)
                return &a;
        return nullptr;
    }
    // A closing connection no longer counts towards the incoming limit, although it keeps its
    // place in `connections`, and so under maxConnections, until it is removed.
    int IncomingCount() const
    {
        int n = 0;
        for (const Connection* c : connections)
            n += c->incoming && !c->closing ? 1 : 0;
        return n;
    }

    void SendTo(const SystemAddress& to, const uint8_t* data, size_t length) const
    {
        if (socket < 0)
            return;
        const sockaddr_in address = ToSockaddr(to);
        // The result is ignored: a datagram the socket does not take counts as lost on the way,
        // and RunTimers repeats the reliable ones.
        sendto(socket, data, length, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    void SendTo(const SystemAddress& to, const Bytes& data) const { SendTo(to, data.data(), data.size()); }
    // Everything on a connection goes through here: sealed when the connection is encrypted.
    void SendOn(Connection& c, const uint8_t* data, size_t length) const
    {
        if (!c.encrypted)
        {
            SendTo(c.address, data, length);
            return;
        }
        Bytes sealed;
        // The counter moves on even when sealing fails, and a resend comes through here again with
        // a new one, so no two datagrams of this connection object share a nonce.
        if (SealDatagram(c.sendKey, c.sendNonce++, data, length, sealed))
            SendTo(c.address, sealed);
    }
    void SendOn(Connection& c, const Bytes& data) const { SendOn(c, data.data(), data.size()); }

    void Queue(const uint8_t* data, size_t length, const SystemAddress& from, const RakNetGUID& fromGuid)
    {
        // Packet and bytes share one block, with `data` pointing just behind the struct.
        // DeallocatePacket therefore frees both in one call, and `data` must not be freed by
        // itself. When no block can be had, the message is dropped.
        void* block = malloc_internal(sizeof(Packet) + length, QORVA_DEFAULT_ALIGN, kMemNetwork, kAllocateOptionsNone, __FILE__, __LINE__);
        if (block == nullptr)
            return;
        Packet* packet = static_cast<Packet*>(block);
        packet->systemAddress = from;
        packet->guid = fromGuid;
        packet->length = static_cast<uint32_t>(length);
        packet->bitSize = static_cast<uint32_t>(length * 8);
        packet->data = reinterpret_cast<uint8_t*>(packet + 1);
        if (length != 0)
            std::memcpy(packet->data, data, length);
        received.push_back(packet);
    }
    void QueueNotice(uint8_t id, const SystemAddress& from, const RakNetGUID& fromGuid) { Queue(&id, 1, from, fromGuid); }

    // Takes the connection out without a word to the user and deletes it. Later entries move down
    // one place, which the loop in RunTimers relies on.
    void Remove(Connection* connection)
    {
        for (size_t i = 0; i < connections.size(); ++i)
            if (connections[i] == connection)
            {
                connections.erase(connections.begin() + i);
                break;
            }
        QORVA_DELETE(connection, kMemNetwork);
    }
    // A connection that ended, whichever end closed it: the caller hears it once, as a leave
    // (19 for an end both sides agreed on, 20 for one that went without a word or confirmation).
    void End(Connection* connection, uint8_t notice)
    {
        // Queued first, because Remove deletes the object that the address and guid are read from.
        QueueNotice(notice, connection->address, connection->guid);
        Remove(connection);
    }

    Connection* Open(const SystemAddress& address, const RakNetGUID& remote, bool incoming, uint32_t timeout)
    {
        Connection* c = QORVA_NEW(Connection, kMemNetwork);
        c->address = address;
        c->guid = remote;
        c->incoming = incoming;
        // A timeout of 0 stands for the peer's default.
        c->timeout = timeout != 0 ? timeout : defaultTimeout;
        c->lastReceive = Now();
        c->nextPing = c->lastReceive;  // measure the round trip and clocks at once
        connections.push_back(c);
        return c;
    }

    // Gives the payload the next number and sends it, or parks it when 256 are already
    // unacknowledged. HandleAck refills the window from `waiting`, so a free place here means that
    // `waiting` is empty and the new datagram cannot overtake an older one.
    void SendReliable(Connection& c, uint8_t flags, const uint8_t* payload, size_t length)
    {
        Bytes datagram;
        datagram.reserve(kDataHeader + length);
        datagram.push_back(kData);
        datagram.push_back(flags);
        PutU32(datagram, c.nextReliable++);
        datagram.insert(datagram.end(), payload, payload + length);
        if (c.unacked.size() >= kSendWindow)
        {
            c.waiting.push_back(std::move(datagram));
            return;
        }
        // Read back from bytes 2 to 5 of the datagram, because nextReliable has already moved on.
        const uint32_t sequence = static_cast<uint32_t>(GetBE(datagram.data() + 2, 4));
        SendOn(c, datagram);
        c.unacked[sequence] = Unacked{std::move(datagram), Now()};
    }

    void SendMessage(Connection& c, PacketReliability reliability, const uint8_t* data, size_t length)
    {
        if (IsReliable(reliability))
        {
            // Long messages go as consecutive reliable fragments; the last one has no "more" flag.
            size_t offset = 0;
            // 3000 bytes go as pieces of 1200, 1200 and 600, the first two with the flag. Pieces
            // carry no message id: the receiver joins them by their consecutive numbers, so
            // nothing else reliable may be sent on this connection inside the loop. Each reliable
            // kind is marked RELIABLE_ORDERED on the wire.
            do
            {
                const size_t piece = length - offset > kMaxPayload ? kMaxPayload : length - offset;
                const bool more = offset + piece < length;
                SendReliable(c, uint8_t(RELIABLE_ORDERED | (more ? kFlagMoreFragments : 0)), data + offset, piece);
                offset += piece;
            } while (offset < length);
            return;
        }
        Bytes datagram;
        datagram.push_back(kData);
        datagram.push_back(uint8_t(reliability));
        // Plain unreliable datagrams carry 0 here, a number the receiver does not look at.
        PutU32(datagram, reliability == UNRELIABLE_SEQUENCED ? c.nextSequenced++ : 0);
        datagram.insert(datagram.end(), data, data + length);
        SendOn(c, datagram);
    }

    // The close is an empty reliable datagram with the disconnect flag, so it is numbered after
    // the messages sent before it and takes effect after them. The connection then stays until
    // everything is acknowledged, the other end closes too, or closeBy passes.
    void QueueDisconnect(Connection& c)
    {
        if (c.closing)
            return;
        SendReliable(c, uint8_t(RELIABLE_ORDERED | kFlagDisconnect), nullptr, 0);
        c.closing = true;
        c.closeBy = Now() + kCloseLinger;
    }

    // A message taken off a connection, in order: stamped messages get the time in our clock.
    void Deliver(Connection& c, const uint8_t* data, size_t length)
    {
        // Moves the sender's stamp into our clock: with the other clock 5000 ms ahead, 6100
        // becomes 1100. A negative lead works as well, because the unsigned subtraction wraps.
        // Until the first ping reply there is no lead, and the stamp is passed on as sent.
        if (length >= 9 && data[0] == ID_TIMESTAMP && c.haveClockLead)
        {
            Bytes copy(data, data + length);
            const uint64_t stamp = GetBE(data + 1, 8) - static_cast<uint64_t>(c.clockLead);
            for (int i = 0; i < 8; ++i)
                copy[1 + i] = uint8_t(stamp >> (56 - 8 * i));
            Queue(copy.data(), copy.size(), c.address, c.guid);
            return;
        }
        Queue(data, length, c.address, c.guid);
    }

    // One reliable datagram's content, in sequence. False when the connection ended with it.
    bool TakeReliable(Connection& c, uint8_t flags, const uint8_t* payload, size_t length)
    {
        // End deletes the connection, so false tells the caller to leave `c` alone from here on.
        if (flags & kFlagDisconnect)
        {
            End(&c, ID_DISCONNECTION_NOTIFICATION);  // also when both ends closed at once
            return false;
        }
        if (c.partial.size() + length > kMaxMessageBytes)
            c.partial.clear();  // a message beyond any sensible size: its pieces are dropped
        // The last piece has no flag of its own; a non-empty `partial` is what marks it as the end
        // of a longer message.
        if ((flags & kFlagMoreFragments) || !c.partial.empty())
        {
            c.partial.insert(c.partial.end(), payload, payload + length);
            if (flags & kFlagMoreFragments)
                return true;
            Bytes whole;
            // The swap leaves `partial` empty, so the next message starts afresh.
            whole.swap(c.partial);
            if (!c.closing)
                Deliver(c, whole.data(), whole.size());
            return true;
        }
        // A closing connection still works through its sequence, which the other end's
        // disconnection may be part of, but hands nothing more to the user.
        if (!c.closing && length != 0)
            Deliver(c, payload, length);
        return true;
    }

    void HandleData(Connection& c, const uint8_t* data, size_t length)
    {
        if (length < kDataHeader)
            return;
        const uint8_t flags = data[1];
        const uint32_t sequence = static_cast<uint32_t>(GetBE(data + 2, 4));
        const uint8_t* payload = data + kDataHeader;
        const size_t payloadLength = length - kDataHeader;
        const PacketReliability reliability = PacketReliability(flags & kFlagReliabilityMask);
        if (!IsReliable(reliability))
        {
            if (reliability == UNRELIABLE_SEQUENCED)
            {
                // The signed difference keeps the order across the wrap at 2^32: after 0xFFFFFFFF
                // the number 0 gives 1 and counts as newer. A result of 0 or less is a repeat or a
                // late arrival.
                if (c.anySequenced && int32_t(sequence - c.newestSequenced) <= 0)
                    return;  // older than one already delivered
                c.anySequenced = true;
                c.newestSequenced = sequence;
            }
            else if (reliability != UNRELIABLE)
                return;
            if (payloadLength != 0 && !c.closing)
                Deliver(c, payload, payloadLength);
            return;
        }
        // Sent before the repeat check, because a repeat often means that the earlier ack was
        // lost; without a new one the sender would go on resending.
        Bytes ack;
        ack.push_back(kAck);
        PutU32(ack, sequence);
        SendOn(c, ack);
        const int32_t ahead = int32_t(sequence - c.expectedReliable);
        if (ahead < 0 || uint32_t(ahead) >= kReceiveWindow)
            return;  // a repeat, or too far ahead to hold
        if (ahead > 0)
        {
            // Waits here until the gap before it is filled. A second copy changes nothing, since
            // emplace keeps the entry already there.
            c.held.emplace(sequence, Bytes(data + 1, data + length));  // flags, sequence, payload
            return;
        }
        // Advanced before the content is taken, because TakeReliable may delete the connection.
        ++c.expectedReliable;
        if (!TakeReliable(c, flags, payload, payloadLength))
            return;
        // Goes on through what this arrival has released: with 5 just taken and 6, 7 and 9 held, 6
        // and 7 follow and 9 stays until 8 comes.
        for (auto next = c.held.find(c.expectedReliable); next != c.held.end(); next = c.held.find(c.expectedReliable))
        {
            // Moved out of the map first, because TakeReliable can delete the connection and the
            // map with it.
            Bytes held;
            held.swap(next->second);
            c.held.erase(next);
            ++c.expectedReliable;
            if (!TakeReliable(c, held[0], held.data() + 5, held.size() - 5))
                return;
        }
    }

    void HandleAck(Connection& c, const uint8_t* data, size_t length)
    {
        if (length < 5)
            return;
        // A number that is no longer there erases nothing, so a repeated ack has no effect.
        c.unacked.erase(static_cast<uint32_t>(GetBE(data + 1, 4)));
        // Each freed place goes to the oldest waiting datagram, which keeps first sends in
        // sequence order. The time kept with it starts now, not when the message was queued.
        while (!c.waiting.empty() && c.unacked.size() < kSendWindow)
        {
            Bytes datagram;
            datagram.swap(c.waiting.front());
            c.waiting.pop_front();
            const uint32_t sequence = static_cast<uint32_t>(GetBE(datagram.data() + 2, 4));
            SendOn(c, datagram);
            c.unacked[sequence] = Unacked{std::move(datagram), Now()};
        }
        // Has to stay the last step, since End deletes the connection. The window and the waiting
        // queue must both be empty, so the close counts as confirmed only together with all
        // messages before it.
        if (c.closing && c.unacked.empty() && c.waiting.empty())
            End(&c, ID_DISCONNECTION_NOTIFICATION);  // the other end confirmed our close
    }

    void HandleConnectRequest(const SystemAddress& from, const uint8_t* data, size_t length)
    {
        // The layout is kind at 0, magic at 1, guid at 4, password length at 12, password at 13
        // and then the key. These 13 bytes must be there before data[12] is read; the exact total
        // is checked once the password length is known.
        if (length < 1 + 3 + 8 + 1 || std::memcmp(data + 1, kMagic, 3) != 0)
            return;
        const RakNetGUID remote(GetBE(data + 4, 8));
        const size_t passwordLength = data[12];
        if (length != 13 + passwordLength + kKeyBytes)
            return;
        const uint8_t* requesterKey = data + 13 + passwordLength;
        auto refuse = [&](uint8_t reason) {
            Bytes out;
            out.push_back(kConnectRefused);
            out.push_back(reason);
            PutU64(out, guid.g);
            SendTo(from, out);
        };
        // The same guid from a connected address is a repeat of a request whose answer was lost:
        // it skips the password and the limits and is answered again. A different guid is refused
        // as long as the old connection is in the list.
        if (Connection* existing = Find(from))
        {
            if (existing->guid != remote)
            {
                refuse(ID_ALREADY_CONNECTED);
                return;
            }
        }
        else
        {
            // The lengths are compared first, which keeps memcmp inside both buffers.
            if (passwordLength != incomingPassword.size() ||
                (passwordLength != 0 && std::memcmp(data + 13, incomingPassword.data(), passwordLength) != 0))
            {
                refuse(ID_INVALID_PASSWORD);
                return;
            }
            if (IncomingCount() >= maxIncoming || connections.size() >= maxConnections)
            {
                refuse(ID_NO_FREE_INCOMING_CONNECTIONS);
                return;
            }
            Connection* c = Open(from, remote, true, 0);
            // No refusal goes out when the keys cannot be derived, so the requester repeats its
            // request until its attempts run out.
            if (security && !keys.Derive(requesterKey, true, *c))
            {
                Remove(c);
                return;
            }
            // Comes after the key step, so the user does not hear of a connection that is dropped
            // again at once. A repeated request does not reach this line and gives no second
            // notice.
            QueueNotice(ID_NEW_INCOMING_CONNECTION, from, remote);
        }
        const Connection* c = Find(from);
        // Accepted (again, when the first answer was lost).
        Bytes out;
        out.push_back(kConnectAccept);
        PutU64(out, guid.g);
        // The address bytes are copied as they stand, already in network order; the requester
        // keeps them as seenAs.
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&from.binaryAddress),
                   reinterpret_cast<const uint8_t*>(&from.binaryAddress) + 4);
        PutU16(out, from.port);
        out.push_back(c->encrypted ? 1 : 0);
        if (c->encrypted)
            out.insert(out.end(), keys.publicKey, keys.publicKey + kKeyBytes);
        // Goes out through SendTo, unsealed even for an encrypted connection, because the
        // requester needs the key inside it before it can open anything.
        SendTo(from, out);
    }

    void HandleConnectAnswer(const SystemAddress& from, const uint8_t* data, size_t length)
    {
        Attempt* attempt = FindAttempt(from);
        if (attempt == nullptr)
            return;  // not asked for, or already settled
        const bool accepted = data[0] == kConnectAccept;
        // An accept has the guid at 1, the address at 9, the port at 13, the flag at 15 and the
        // key at 16, so it is 16 bytes long, or 48 with a key. A refusal has 10: kind, reason and
        // guid.
        const bool secured = accepted && length > 15 && data[15] == 1;
        if ((accepted && length != 1 + 8 + 6 + 1 + (secured ? kKeyBytes : 0)) || (!accepted && length != 1 + 1 + 8))
            return;
        const RakNetGUID remote(GetBE(data + (accepted ? 1 : 2), 8));
        // Copied before the erase, which makes `attempt` invalid.
        const uint32_t timeout = attempt->timeout;
        attempts.erase(attempts.begin() + (attempt - attempts.data()));
        if (!accepted)
        {
            // Only the listed reasons are passed on as they are. The byte comes from the other end
            // and becomes the id of a packet for the user, so a value outside the list is reported
            // as a failed attempt.
            const uint8_t reason = data[1];
            if (reason == ID_ALREADY_CONNECTED || reason == ID_INVALID_PASSWORD || reason == ID_NO_FREE_INCOMING_CONNECTIONS ||
                reason == ID_CONNECTION_BANNED)
                QueueNotice(reason, from, remote);
            else
                QueueNotice(ID_CONNECTION_ATTEMPT_FAILED, from, remote);
            return;
        }
        Connection* c = Open(from, remote, false, timeout);
        // A failed derivation ends the attempt for good: it was erased above, so no further
        // request follows.
        if (secured && !keys.Derive(data + 16, false, *c))
        {
            Remove(c);
            QueueNotice(ID_CONNECTION_ATTEMPT_FAILED, from, remote);
            return;
        }
        std::memcpy(&c->seenAs.binaryAddress, data + 9, 4);
        c->seenAs.port = static_cast<uint16_t>(GetBE(data + 13, 2));
        QueueNotice(ID_CONNECTION_REQUEST_ACCEPTED, from, remote);
    }

    // The first switch settles the kinds that need no connection; the rest must come from a
    // connected address and go on to the second switch. The caller holds the lock, and `data` has
    // to stay valid until the call returns.
    void HandleDatagram(const SystemAddress& from, const uint8_t* data, size_t length)
    {
        if (length == 0)
            return;
        const uint64_t now = Now();
        switch (data[0])
        {
        case kConnectRequest:
            HandleConnectRequest(from, data, length);
            return;
        case kConnectAccept:
        case kConnectRefused:
            // Once the connection exists, a repeated accept or a late refusal from that address is
            // ignored.
            if (Find(from) == nullptr)
                HandleConnectAnswer(from, data, length);
            return;
        case kUnconnectedPing:
            // A flag other than 0 asks for an answer only while there is room for another incoming
            // connection.
            if (length == 10 && (data[9] == 0 || IncomingCount() < maxIncoming))
            {
                Bytes out;
                out.push_back(kUnconnectedPong);
                out.insert(out.end(), data + 1, data + 9);
                PutU64(out, now);
                PutU64(out, guid.g);
                SendTo(from, out);
            }
            return;
        case kUnconnectedPong:
            // The 25 bytes are kind, echoed time, replier time and guid. Bytes 5 to 8 are the low
            // 32 bits of the echoed time.
            if (length == 25)
            {
                // ID_PONG, then our send time (4 bytes) as the ping's answer carries it.
                uint8_t pong[5] = {ID_PONG, data[5], data[6], data[7], data[8]};
                Queue(pong, sizeof(pong), from, RakNetGUID(GetBE(data + 17, 8)));
            }
            return;
        default:
            break;
        }
        Connection* c = Find(from);
        if (c == nullptr)
            return;
        // An encrypted connection takes only sealed datagrams that open with its key.
        Bytes opened;
        if (c->encrypted)
        {
            // Plain datagrams from an encrypted connection's address are dropped here without a
            // notice.
            if (data[0] != kSecure)
                return;
            // A body that is empty or itself marked as sealed is treated like one that does not
            // open, so sealing goes one level deep.
            if (!OpenDatagram(c->receiveKey, data, length, opened) || opened.empty() || opened[0] == kSecure)
            {
                // Reported once for each connection; otherwise every further bad datagram would
                // put another notice in the user's queue.
                if (!c->reportedTampering)
                    QueueNotice(ID_MODIFIED_PACKET, c->address, c->guid);
                c->reportedTampering = true;
                return;
            }
            // From here on the inner datagram is handled like a plain one. `data` now points into
            // `opened`, which therefore has to outlive the handlers.
            data = opened.data();
            length = opened.size();
        }
        else if (data[0] == kSecure)
            return;
        // Set before the dispatch, because the handlers may delete the connection. A datagram of
        // unknown kind that gets this far counts as a sign of life too.
        c->lastReceive = now;
        switch (data[0])
        {
        case kData:
            HandleData(*c, data, length);
            break;
        case kAck:
            HandleAck(*c, data, length);
            break;
        case kPing:
            // The time is echoed as received, so the sender can work out the round trip without
            // keeping a list of its pings.
            if (length == 9)
            {
                Bytes out;
                out.push_back(kPingReply);
                out.insert(out.end(), data + 1, data + 9);
                PutU64(out, now);
                SendOn(*c, out);
            }
            break;
        case kPingReply:
            if (length == 17)
            {
                const uint64_t sent = GetBE(data + 1, 8);
                // A time later than now would give a negative round trip and spoil the average.
                if (sent > now)
                    break;
                const uint64_t remote = GetBE(data + 9, 8);
                c->lastPing = static_cast<int>(now - sent);
                c->pingTotal += c->lastPing;
                ++c->pingCount;
                // The other end is taken to have answered halfway through the round trip: sent at
                // 1000, back at 1040 and stamped 6020 gives 6020 - 1020 = 5000. Each reply
                // replaces the earlier estimate.
                c->clockLead = static_cast<int64_t>(remote - (sent + now) / 2);
                c->haveClockLead = true;
            }
            break;
        default:
            break;
        }
    }

    void ReadSocket(int waitMs)
    {
        if (socket < 0)
            return;
        pollfd wait{socket, POLLIN, 0};
        if (waitMs > 0)
            poll(&wait, 1, waitMs);
        uint8_t buffer[kMaxDatagram];
        // Takes everything that has arrived, so one pass empties the socket; recvfrom returns less
        // than 0 when nothing is left and on errors, and both end the loop.
        for (;;)
        {
            sockaddr_in from{};
            socklen_t fromLength = sizeof(from);
            const ssize_t n = recvfrom(socket, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0)
                break;
            if (fromLength != sizeof(from) || from.sin_family != AF_INET)
                continue;
            HandleDatagram(SystemAddress(from.sin_addr.s_addr, ntohs(from.sin_port)), buffer, static_cast<size_t>(n));
        }
    }

    void RunTimers()
    {
        const uint64_t now = Now();
        // `i` moves on only past entries that stay; after an erase the next one already stands at
        // the same index.
        for (size_t i = 0; i < attempts.size();)
        {
            Attempt& a = attempts[i];
            if (now < a.nextSend)
            {
                ++i;
                continue;
            }
            // Reached a full interval after the last request: 3 attempts 500 ms apart send at 0,
            // 500 and 1000, and the failure is reported at 1500.
            if (a.attemptsLeft == 0)
            {
                QueueNotice(ID_CONNECTION_ATTEMPT_FAILED, a.address, UNASSIGNED_RAKNET_GUID);
                attempts.erase(attempts.begin() + i);
                continue;
            }
            Bytes request;
            request.push_back(kConnectRequest);
            request.insert(request.end(), kMagic, kMagic + 3);
            PutU64(request, guid.g);
            request.push_back(uint8_t(a.password.size()));
            request.insert(request.end(), a.password.begin(), a.password.end());
            request.insert(request.end(), keys.publicKey, keys.publicKey + kKeyBytes);
            SendTo(a.address, request);
            --a.attemptsLeft;
            a.nextSend = now + a.interval;
            ++i;
        }
        for (size_t i = 0; i < connections.size();)
        {
            Connection& c = *connections[i];
            // End deletes the connection and closes the gap in the vector, so `c` must not be used
            // after it and `i` stays where it is.
            if (now > c.lastReceive + c.timeout || (c.closing && now > c.closeBy))
            {
                End(&c, ID_CONNECTION_LOST);  // silent, or our close was never confirmed
                continue;
            }
            // Twice the last round trip, but at least 100 ms: a ping of 30 gives 100 and one of 80
            // gives 160. Before the first reply lastPing is -1 and the minimum applies.
            const uint64_t resendAfter = c.lastPing > 0 && uint64_t(c.lastPing) * 2 > kMinResendInterval ? uint64_t(c.lastPing) * 2 : kMinResendInterval;
            for (auto& [sequence, entry] : c.unacked)
                if (now >= entry.lastSent + resendAfter)
                {
                    SendOn(c, entry.datagram);
                    entry.lastSent = now;
                }
            // Due on the first pass after Open. Later pings also keep an idle connection alive,
            // since each answer renews lastReceive.
            if (now >= c.nextPing)
            {
                Bytes ping;
                ping.push_back(kPing);
                PutU64(ping, now);
                SendOn(c, ping);
                c.nextPing = now + kPingInterval;
            }
            ++i;
        }
    }

    void Pass(int waitMs)
    {
        // Reading comes first, so an ack or sign of life that has already arrived counts before
        // the timers resend or give up.
        ReadSocket(waitMs);
        RunTimers();
    }

    static void* ThreadMain(void* user)
    {
        State& s = *static_cast<State*>(user);
        while (!s.thread.IsQuitSignaled())
        {
            // Waits without the lock, so other threads can use the peer meanwhile; an arriving
            // datagram ends the wait early. A sleep time of 0 or less becomes 1 ms, since poll
            // would return at once on 0 and wait without limit on a negative value.
            if (s.socket >= 0)
            {
                pollfd wait{s.socket, POLLIN, 0};
                poll(&wait, 1, s.sleepMs > 0 ? s.sleepMs : 1);
            }
            std::lock_guard<std::recursive_mutex> guard(s.lock);
            s.Pass(0);
        }
        return nullptr;
    }

    // Drops the socket, connections, attempts, unread packets and keys, but keeps settings such as
    // the password and limits for a later Startup. Packets that Receive has handed out are no
    // longer in the queue and remain the caller's to free.
    void CloseSocket()
    {
        if (socket >= 0)
            close(socket);
        socket = -1;
        for (Connection* c : connections)
            QORVA_DELETE(c, kMemNetwork);
        connections.clear();
        attempts.clear();
        for (Packet* p : received)
            free_alloc_internal(p, kMemNetwork);
        received.clear();
        keys.Free();
    }
};

RakPeerInterface::RakPeerInterface() : m_State(QORVA_NEW(State, kMemNetwork)) {}

RakPeerInterface::~RakPeerInterface()
{
    // Stops the network thread before State, which that thread works on, is deleted.
    Shutdown(0);
    QORVA_DELETE(m_State, kMemNetwork);
}

bool RakPeerInterface::Startup(uint16_t maxConnections, int threadSleepTimer, const SocketDescriptor* socketDescriptors,
                               unsigned socketDescriptorCount, int)
{
    State& s = *m_State;
    // A running peer reports success and ignores the new arguments.
    if (IsActive())
        return true;
    if (maxConnections == 0 || socketDescriptors == nullptr || socketDescriptorCount == 0)
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Only the first descriptor is used, and an empty host text leaves the socket on every local
    // address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(socketDescriptors[0].port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (socketDescriptors[0].hostAddress[0] != '\0' && inet_pton(AF_INET, socketDescriptors[0].hostAddress, &address.sin_addr) != 1)
    {
        close(fd);
        return false;
    }
    socklen_t length = sizeof(address);
    // getsockname reads the address back, because with port 0 the system has just chosen the real
    // port.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(fd);
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Made before s.socket is set, because a socket of 0 or more is what marks the peer as active:
    // a failure here leaves it inactive.
    if (!s.keys.Make())
    {
        close(fd);
        return false;
    }
    s.socket = fd;
    s.bound = SystemAddress(address.sin_addr.s_addr, ntohs(address.sin_port));
    uint64_t random = 0;
    // Draws again on the value that stands for "unassigned", which would make this peer's guid
    // compare equal to no guid at all.
    while (getrandom(&random, sizeof(random), 0) != sizeof(random) || random == UNASSIGNED_RAKNET_GUID.g)
        ;
    s.guid = RakNetGUID(random);
    s.maxConnections = maxConnections;
    s.sleepMs = threadSleepTimer;
    // The thread starts with the lock still held, so its first pass waits until Startup has
    // returned.
    if (!s.callerThread)
    {
        s.thread.SetName("PeerKit");
        s.thread.Run(&State::ThreadMain, &s);
        s.threadRunning = true;
    }
    return true;
}

void RakPeerInterface::Shutdown(unsigned blockDuration, uint8_t, PacketPriority)
{
    State& s = *m_State;
    // Joined before the lock is taken: the thread needs the lock to finish its pass, so waiting
    // for it with the lock held would deadlock.
    if (s.threadRunning)
    {
        s.thread.WaitForExit(true);
        s.threadRunning = false;
    }
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.socket < 0)
        return;
    for (Connection* c : s.connections)
        s.QueueDisconnect(*c);
    // Wait (real time) for the other ends to confirm, or for the block to pass.
    const uint64_t until = RakNet::GetTime() + blockDuration;
    // The limit runs on real time and the resends on the peer's clock, so a user clock that stands
    // still cannot keep Shutdown from ending. With blockDuration 0 the loop is skipped, and the
    // disconnections are not repeated.
    while (!s.connections.empty() && RakNet::GetTime() < until)
    {
        // ReadSocket deletes the connections whose close is confirmed, which is how the list can
        // empty before the time is up. The wait is cut to 1 ms near the end.
        s.ReadSocket(static_cast<int>(until - RakNet::GetTime()) < 5 ? 1 : 5);
        const uint64_t now = s.Now();
        for (Connection* c : s.connections)
            for (auto& [sequence, entry] : c->unacked)
                if (now >= entry.lastSent + kMinResendInterval)
                {
                    s.SendOn(*c, entry.datagram);
                    entry.lastSent = now;
                }
    }
    // Connections still unconfirmed are deleted here, together with any notices that the user has
    // not taken.
    s.CloseSocket();
}

bool RakPeerInterface::IsActive() const
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    return m_State->socket >= 0;
}

// Starts an attempt and returns at once; the outcome comes later through Receive, as an accept, a
// refusal or ID_CONNECTION_ATTEMPT_FAILED. False means that nothing was started: no running peer,
// bad arguments, an address already connected or being tried, or no free place.
bool RakPeerInterface::Connect(const char* host, uint16_t remotePort, const char* passwordData, int passwordDataLength, unsigned,
                               unsigned sendConnectionAttemptCount, unsigned timeBetweenSendConnectionAttemptsMS, uint32_t timeoutTime)
{
    State& s = *m_State;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    uint32_t binary = 0;
    if (s.socket < 0 || !ResolveHost(host, binary) || remotePort == 0 || passwordDataLength < 0 ||
        size_t(passwordDataLength) > kMaxPassword || (passwordDataLength > 0 && passwordData == nullptr))
        return false;
    const SystemAddress target(binary, remotePort);
    if (s.Find(target) != nullptr || s.FindAttempt(target) != nullptr || s.connections.size() >= s.maxConnections)
        return false;
    Attempt attempt;
    attempt.address = target;
    if (passwordDataLength > 0)
        attempt.password.assign(passwordData, passwordData + passwordDataLength);
    // A count of 0 still gives one request.
    attempt.attemptsLeft = sendConnectionAttemptCount != 0 ? sendConnectionAttemptCount : 1;
    attempt.interval = timeBetweenSendConnectionAttemptsMS;
    attempt.nextSend = s.Now();
    attempt.timeout = timeoutTime;
    s.attempts.push_back(std::move(attempt));
    // A peer run by its caller sends the first request in the next Update instead.
    if (!s.callerThread)
        s.RunTimers();  // the first request leaves now
    return true;
}

void RakPeerInterface::CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, uint8_t, PacketPriority)
{
    State& s = *m_State;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Connection* c = s.Find(target);
    if (c == nullptr)
    {
        // A pending attempt is dropped without a notice; an answer that comes later finds no
        // attempt and is ignored.
        if (Attempt* attempt = s.FindAttempt(target))
            s.attempts.erase(s.attempts.begin() + (attempt - s.attempts.data()));
        return;
    }
    // Without the notification nothing is sent, so the other end learns of the close through its
    // own timeout, while our user gets the leave notice at once and without a linger.
    if (sendDisconnectionNotification)
        s.QueueDisconnect(*c);  // once: a closing connection is not closed again
    else
        s.End(c, ID_DISCONNECTION_NOTIFICATION);
}

bool RakPeerInterface::IsConnected(const SystemAddress& address) const
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    const Connection* c = m_State->Find(address);
    // A closing connection counts as gone here, although it is still in the list until it is
    // confirmed or times out.
    return c != nullptr && !c->closing;
}

uint16_t RakPeerInterface::NumberOfConnections() const
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    uint16_t n = 0;
    for (const Connection* c : m_State->connections)
        n += c->closing ? 0 : 1;
    return n;
}

void RakPeerInterface::SetMaximumIncomingConnections(uint16_t numberAllowed)
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    m_State->maxIncoming = numberAllowed;
}

uint16_t RakPeerInterface::GetMaximumIncomingConnections() const
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    return m_State->maxIncoming;
}

void RakPeerInterface::SetIncomingPassword(const char* passwordData, int passwordDataLength)
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    m_State->incomingPassword.clear();
    // Cuts a longer password to 255 bytes, whereas Connect refuses one. An empty or null password
    // clears the old one, and requests must then carry none.
    if (passwordData != nullptr && passwordDataLength > 0)
        m_State->incomingPassword.assign(passwordData, passwordData + (size_t(passwordDataLength) > kMaxPassword ? kMaxPassword : size_t(passwordDataLength)));
}

// The length is the buffer's size on entry and the password's full length on return, so a result
// larger than the buffer means the copy was cut. Null data asks for the length alone. No
// terminating null is written.
void RakPeerInterface::GetIncomingPassword(char* passwordData, int* passwordDataLength) const
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    if (passwordDataLength == nullptr)
        return;
    const int length = static_cast<int>(m_State->incomingPassword.size());
    if (passwordData != nullptr && *passwordDataLength > 0)
        std::memcpy(passwordData, m_State->incomingPassword.data(), size_t(*passwordDataLength < length ? *passwordDataLength : length));
    *passwordDataLength = length;
}

// Applies to connections accepted from now on; existing ones stay as they are. The arguments are
// not used, since Startup makes the key pair.
void RakPeerInterface::InitializeSecurity(const char*, const char*)
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    m_State->security = true;
}

void RakPeerInterface::DisableSecurity()
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    m_State->security = false;
}

bool RakPeerInterface::IsSecurityInitialized() const
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    return m_State->security;
}

void RakPeerInterface::SetOccasionalPing(bool doPing)
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    m_State->occasionalPing = doPing;
}

bool RakPeerInterface::Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, uint8_t orderingChannel,
                            const SystemAddress& target, bool broadcast)
{
    if (bitStream == nullptr)
        return false;
    // The stream goes out in whole bytes: 13 bits are sent as 2 bytes, with the last three bits
    // zero.
    return Send(bitStream->GetData(), bitStream->GetNumberOfBytesUsed(), priority, reliability, orderingChannel, target, broadcast);
}

bool RakPeerInterface::Send(const uint8_t* data, uint32_t length, PacketPriority, PacketReliability reliability, uint8_t,
                            const SystemAddress& target, bool broadcast)
{
    State& s = *m_State;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // An empty message is refused, since the receiving end would drop it as having no content.
    if (s.socket < 0 || data == nullptr || length == 0 || length > kMaxMessageBytes)
        return false;
    if (!IsReliable(reliability) && length > kMaxPayload)
        return false;  // unreliable messages travel in one datagram
    if (!broadcast)
    {
        Connection* c = s.Find(target);
        if (c == nullptr || c->closing)
            return false;
        s.SendMessage(*c, reliability, data, length);
        return true;
    }
    // In a broadcast `target` names the one connection to leave out, and UNASSIGNED_SYSTEM_ADDRESS
    // leaves out none. The result is true even when there is nobody to send to.
    for (Connection* c : s.connections)
        if (!c->closing && c->address != target)
            s.SendMessage(*c, reliability, data, length);
    return true;
}

Packet* RakPeerInterface::Receive()
{
    State& s = *m_State;
    for (;;)
    {
        Packet* packet = nullptr;
        std::vector<PluginInterface*> plugins;
        {
            std::lock_guard<std::recursive_mutex> guard(s.lock);
            if (s.received.empty())
                return nullptr;
            packet = s.received.front();
            s.received.pop_front();
            // Copied, so the plugins run without the lock and can attach, detach or queue packets
            // from OnReceive without disturbing the loop below.
            plugins = s.plugins;
        }
        bool taken = false;
        // The first plugin to return true takes the packet and later ones are not asked. Such a
        // packet is freed here, and the outer loop goes on to the next, including one that a
        // plugin has just queued.
        for (PluginInterface* plugin : plugins)
            if (!taken && plugin->OnReceive(packet))
                taken = true;
        if (!taken)
            return packet;
        DeallocatePacket(packet);
    }
}

void RakPeerInterface::AttachPlugin(PluginInterface* plugin)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_State->lock);
        if (plugin == nullptr || std::find(m_State->plugins.begin(), m_State->plugins.end(), plugin) != m_State->plugins.end())
            return;
        m_State->plugins.push_back(plugin);
    }
    // Called after the lock is released, so the plugin's own code does not hold up the network
    // thread. Attaching the same plugin again does not get this far.
    plugin->OnAttach(this);
}

void RakPeerInterface::DetachPlugin(PluginInterface* plugin)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_State->lock);
        auto found = std::find(m_State->plugins.begin(), m_State->plugins.end(), plugin);
        if (found == m_State->plugins.end())
            return;
        m_State->plugins.erase(found);
    }
    plugin->OnDetach();
}

// Puts a copy at the end of the queue, behind the packets already waiting; it passes the plugins
// like a received one. An address without a connection gives the unassigned guid.
void RakPeerInterface::PushBackPacket(const uint8_t* data, uint32_t length, const SystemAddress& from)
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    const Connection* c = m_State->Find(from);
    m_State->Queue(data, length, from, c != nullptr ? c->guid : UNASSIGNED_RAKNET_GUID);
}

void RakPeerInterface::DeallocatePacket(Packet* packet)
{
    if (packet != nullptr)
        free_alloc_internal(packet, kMemNetwork);
}

// Needs no connection. True means that the ping was handed to the socket, not that anyone
// answered; an answer arrives as an ID_PONG packet.
bool RakPeerInterface::Ping(const char* host, uint16_t remotePort, bool onlyReplyOnAcceptingConnections)
{
    State& s = *m_State;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    uint32_t binary = 0;
    if (s.socket < 0 || !ResolveHost(host, binary) || remotePort == 0)
        return false;
    Bytes ping;
    ping.push_back(kUnconnectedPing);
    PutU64(ping, s.Now());
    ping.push_back(onlyReplyOnAcceptingConnections ? 1 : 0);
    s.SendTo(SystemAddress(binary, remotePort), ping);
    return true;
}

int RakPeerInterface::GetLastPing(const SystemAddress& address) const
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    const Connection* c = m_State->Find(address);
    return c != nullptr ? c->lastPing : -1;
}

int RakPeerInterface::GetAveragePing(const SystemAddress& address) const
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    const Connection* c = m_State->Find(address);
    // The mean of all replies since the connection opened, cut to whole milliseconds; -1 before
    // the first one.
    return c != nullptr && c->pingCount > 0 ? static_cast<int>(c->pingTotal / c->pingCount) : -1;
}

SystemAddress RakPeerInterface::GetInternalID(const SystemAddress& address) const
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    if (m_State->socket < 0)
        return UNASSIGNED_SYSTEM_ADDRESS;
    if (address == UNASSIGNED_SYSTEM_ADDRESS || m_State->Find(address) == nullptr)
        return m_State->bound;
    // The local end towards that system: the route's source address and our port.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    SystemAddress local = m_State->bound;
    // Connecting a UDP socket sends nothing: it makes the system choose a route, and getsockname
    // then shows the local address on it. The main socket cannot tell this when it is bound to
    // every local address. If the probe fails, the bound address is the answer.
    if (probe >= 0)
    {
        sockaddr_in to = ToSockaddr(address), mine{};
        socklen_t length = sizeof(mine);
        if (connect(probe, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0 &&
            getsockname(probe, reinterpret_cast<sockaddr*>(&mine), &length) == 0)
            local.binaryAddress = mine.sin_addr.s_addr;
        close(probe);
    }
    return local;
}

SystemAddress RakPeerInterface::GetExternalID(const SystemAddress& address) const
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    const State& s = *m_State;
    if (s.socket < 0)
        return UNASSIGNED_SYSTEM_ADDRESS;
    // seenAs comes with the accept, so only connections this peer opened have one; for an incoming
    // connection the result is the bound address. The unassigned address takes the first
    // connection that knows an answer.
    for (const Connection* c : s.connections)
        if ((address == UNASSIGNED_SYSTEM_ADDRESS || c->address == address) && c->seenAs.binaryAddress != UNASSIGNED_SYSTEM_ADDRESS.binaryAddress)
            return c->seenAs;
    return s.bound;
}

RakNetGUID RakPeerInterface::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    // The unassigned address asks for this peer's own guid, which counts only while the peer is
    // running.
    if (address == UNASSIGNED_SYSTEM_ADDRESS)
        return m_State->socket >= 0 ? m_State->guid : UNASSIGNED_RAKNET_GUID;
    const Connection* c = m_State->Find(address);
    return c != nullptr ? c->guid : UNASSIGNED_RAKNET_GUID;
}

void RakPeerInterface::RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction functionPointer)
{
    if (uniqueID == nullptr || functionPointer == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    // Registering a name again replaces its function, so each name has one entry.
    for (RPCEntry& entry : m_State->procedures)
        if (entry.name == uniqueID)
        {
            entry.function = functionPointer;
            return;
        }
    m_State->procedures.push_back(RPCEntry{QorvaStr(uniqueID), functionPointer});
}

void RakPeerInterface::UnregisterAsRemoteProcedureCall(const char* uniqueID)
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    auto& procedures = m_State->procedures;
    for (size_t i = 0; i < procedures.size(); ++i)
        if (uniqueID != nullptr && procedures[i].name == uniqueID)
        {
            procedures.erase(procedures.begin() + i);
            return;
        }
}

bool RakPeerInterface::RPC(const char* uniqueID, const char* data, uint32_t bitLength, PacketPriority priority,
                           PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& target, bool broadcast,
                           bool includeTimestamp)
{
    return RPC(uniqueID, data, bitLength, priority, reliability, orderingChannel, target, broadcast, includeTimestamp, nullptr, nullptr, 0);
}

uint64_t RakPeerInterface::GetClock() const
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    return m_State->Now();
}

// Builds the message as prefix, optional time stamp, ID_RPC, name, bit count and data bits, and
// sends it like any other. After the name nothing is aligned to bytes, so HandleRPCPacket has to
// read the parts in this same order.
bool RakPeerInterface::RPC(const char* uniqueID, const char* data, uint32_t bitLength, PacketPriority priority,
                           PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& target, bool broadcast,
                           bool includeTimestamp, const uint64_t* timestamp, const uint8_t* prefix, size_t prefixLength)
{
    if (uniqueID == nullptr || (bitLength != 0 && data == nullptr))
        return false;
    BitStream message;
    if (prefixLength != 0)
        message.WriteBytes(prefix, prefixLength);
    // One id byte and eight big-endian bytes, the form that Deliver looks for at the very start of
    // a message.
    if (includeTimestamp)
    {
        message.Write(uint8_t(ID_TIMESTAMP));
        const uint64_t now = timestamp != nullptr ? *timestamp : m_State->Now();
        message.Write(uint32_t(now >> 32));
        message.Write(uint32_t(now));
    }
    message.Write(uint8_t(ID_RPC));
    StringCompressor::Instance().EncodeString(uniqueID, std::strlen(uniqueID), 256, message);
    message.Write(bitLength);
    // The data's bits stand from the top of each byte, as a bit stream holds them.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    if (bitLength >= 8)
        message.WriteBits(bytes, bitLength / 8 * 8);
    // WriteBits takes a partial byte from its low end, so the remaining bits are shifted down
    // first: with 12 bits and a second byte of 0xC0, 0xC0 >> 4 = 0x0C, and its low four bits go
    // out.
    if (bitLength % 8 != 0)
    {
        const uint8_t last = uint8_t(bytes[bitLength / 8] >> (8 - bitLength % 8));
        message.WriteBits(&last, bitLength % 8);
    }
    return Send(&message, priority, reliability, orderingChannel, target, broadcast);
}

// Takes apart what RPC built and calls the function registered under the name. Null means that the
// call was made; otherwise the result is a fixed text with the reason. A prefix must already have
// been removed, since the first byte has to be ID_TIMESTAMP or ID_RPC.
const char* RakPeerInterface::HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender)
{
    BitStream message(data, length);
    uint8_t id = 0;
    if (!message.Read(id))
        return "RPC message is empty";
    bool stamped = false;
    uint64_t stamp = 0;
    if (id == ID_TIMESTAMP)
    {
        uint32_t high, low;
        if (!message.Read(high) || !message.Read(low) || !message.Read(id))
            return "RPC message is cut inside its time stamp";
        stamped = true;
        stamp = uint64_t(high) << 32 | low;
    }
    if (id != ID_RPC)
        return "Message is not a remote procedure call";
    QorvaStr name;
    uint32_t bits = 0;
    // The stated bit count is compared with what is left before the input buffer is sized from it,
    // so a wrong count cannot ask for more memory than the message justifies.
    if (!StringCompressor::Instance().DecodeString(name, 257, message) || !message.Read(bits) || bits > message.GetNumberOfUnreadBits())
        return "Malformed remote procedure call";
    RPCFunction function = nullptr;
    {
        // The lock covers the lookup alone; the function runs without it and can itself register
        // calls or use the peer for long.
        std::lock_guard<std::recursive_mutex> guard(m_State->lock);
        for (const RPCEntry& entry : m_State->procedures)
            if (entry.name == name)
                function = entry.function;
    }
    if (function == nullptr)
        return "Remote procedure call is not registered";
    Bytes input((bits + 7) / 8);
    if (bits != 0 && !message.ReadBits(input.data(), bits))
        return "Malformed remote procedure call";
    // ReadBits right-aligns a last partial byte; the callee reads the bits from the top as written.
    if (bits % 8 != 0)
        input.back() = uint8_t(input.back() << (8 - bits % 8));
    // Points at the local buffer and name, so the callee has to copy whatever it wants to keep
    // after it returns.
    RPCParameters parameters{input.data(), bits, sender, this, name.c_str(), stamped, stamp};
    function(&parameters);
    return nullptr;
}

void RakPeerInterface::SetRunOnCallerThread(bool callerThread)
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    // Ignored while the peer runs, because Startup has by then decided whether there is a network
    // thread.
    if (m_State->socket < 0)
        m_State->callerThread = callerThread;
}

// An empty function brings back the steady clock. Times already stored are not converted, so a
// change during a connection shifts its timeouts and resends.
void RakPeerInterface::SetClock(std::function<uint64_t()> clock)
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    m_State->clock = std::move(clock);
}

void RakPeerInterface::Update(int waitMs)
{
    State& s = *m_State;
    if (s.threadRunning)
        return;  // the network thread does this
    // The wait happens before the lock is taken, so other threads are not held up by it.
    if (waitMs > 0 && s.socket >= 0)
    {
        pollfd wait{s.socket, POLLIN, 0};
        poll(&wait, 1, waitMs);
    }
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.Pass(0);
}

// Used by connections opened later without a timeout of their own; those already open keep theirs.
void RakPeerInterface::SetDefaultTimeout(uint32_t milliseconds)
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    m_State->defaultTimeout = milliseconds != 0 ? milliseconds : kDefaultTimeout;
}

// Handles the bytes as if the socket had received them from that address; answers still leave
// through the real socket. The timers do not run here, so resends and timeouts wait for the next
// pass.
void RakPeerInterface::TakeDatagram(const SystemAddress& from, const uint8_t* data, size_t length)
{
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    if (m_State->socket >= 0 && data != nullptr)
        m_State->HandleDatagram(from, data, length);
}

RakPeerInterface* RakNetworkFactory::GetRakPeerInterface() { return QORVA_NEW(RakPeerInterface, kMemNetwork); }

// The counterpart of GetRakPeerInterface. The destructor shuts a running peer down without waiting
// for the other ends.
void RakNetworkFactory::DestroyRakPeerInterface(RakPeerInterface* peer) { QORVA_DELETE(peer, kMemNetwork); }
