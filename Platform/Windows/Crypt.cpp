/*
 * Implements the hash calls over heap objects whose addresses serve as the handles.
 * CryptCreateHash needs a live provider, but the hash keeps no link to it afterwards.
 * CryptHashData feeds Sha1 or MD5Hasher, and the first CryptGetHashParam call that copies out the
 * value closes the hash to further data. The caller ends each object with CryptDestroyHash or
 * CryptReleaseContext. Nothing here locks, so calls on one hash must be made one at a time.
 */
#include "Platform/Windows/Crypt.h"

#include "Platform/Windows/WinKernel.h"

#include "Foundation/Hashes/MD5.h"
#include "Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{
// The magic numbers tell the two kinds of handle apart, so a provider passed where a hash is
// expected fails the check.
constexpr uint32_t kProviderMagic = 0x56525043; // "CPRV"
constexpr uint32_t kHashMagic = 0x48535043;     // "CPSH"

struct Provider
{
    uint32_t magic;
};

// Streaming SHA-1: Begin, then Append as often as needed, then Finish once. Between calls used
// stays below 64, because a full block is compressed at once; length counts the bytes taken in.
struct Sha1
{
    uint32_t state[5];
    uint64_t length;
    uint8_t block[64];
    uint32_t used;

    void Begin()
    {
        const uint32_t initial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
        std::memcpy(state, initial, sizeof(state));
        length = 0;
        used = 0;
    }

    // n must lie between 1 and 31, since a shift by 32 is undefined; the callers pass 1, 5 and 30.
    static uint32_t Rotate(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

    void Compress()
    {
        uint32_t w[80];
        // The block is read as big-endian words whatever the byte order of the machine. The casts
        // keep the shift by 24 out of signed int.
        for (int i = 0; i < 16; i++)
            w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) | (uint32_t(block[4 * i + 2]) << 8) | block[4 * i + 3];
        for (int i = 16; i < 80; i++)
            w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (int i = 0; i < 80; i++)
        {
            uint32_t f, k;
            if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
            else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
            else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
            else { f = b ^ c ^ d; k = 0xCA62C1D6; }
            uint32_t t = Rotate(a, 5) + f + e + k + w[i];
            e = d; d = c; c = Rotate(b, 30); b = a; a = t;
        }
        state[0] += a; state[1] += b; state[2] += c; state[3] += d; state[4] += e;
    }

    void Append(const uint8_t* data, size_t size)
    {
        length += size;
        while (size > 0)
        {
            size_t n = std::min<size_t>(64 - used, size);
            std::memcpy(block + used, data, n);
            used += static_cast<uint32_t>(n);
            data += n;
            size -= n;
            if (used == 64)
            {
                Compress();
                used = 0;
            }
        }
    }

    void Finish(uint8_t digest[20])
    {
        // Taken before the padding, because Append adds the padding bytes to length too.
        const uint64_t bits = length * 8;
        const uint8_t pad = 0x80;
        Append(&pad, 1);
        const uint8_t zero = 0;
        // Leaves exactly 8 bytes for the bit count. After a 3-byte message the 0x80 makes used 4
        // and 52 zeros follow; when used is already past 56, the zeros fill and compress this
        // block and go on into the next.
        while (used != 56)
            Append(&zero, 1);
        uint8_t size[8];
        for (int i = 0; i < 8; i++)
            size[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
        // These bytes fill the block, so Append runs the last Compress before the state is read
        // out.
        Append(size, 8);
        for (int i = 0; i < 20; i++)
            digest[i] = static_cast<uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    }
};

// One hash in progress. Only the hasher chosen by algorithm is started and fed; digest has room
// for the longer of the two results and holds a value once finished is set.
struct Hash
{
    uint32_t magic;
    ALG_ID algorithm;
    bool finished;
    uint8_t digest[20];
    Sha1 sha1;
    MD5Hasher md5;

    DWORD Size() const { return algorithm == CALG_MD5 ? 16 : 20; }
};

Hash* AsHash(HCRYPTHASH handle)
{
    Hash* hash = reinterpret_cast<Hash*>(handle);
    return hash != nullptr && hash->magic == kHashMagic ? hash : nullptr;
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}
} // namespace

// The names and flags are ignored, so a successful call makes a new provider that needs its own
// release.
BOOL CryptAcquireContextA(HCRYPTPROV* provider, const char*, const char*, DWORD type, DWORD)
{
    if (provider == nullptr || type != PROV_RSA_FULL)
        return Fail(ERROR_INVALID_PARAMETER);
    Provider* p = QORVA_NEW(Provider, kMemUtility)();
    p->magic = kProviderMagic;
    *provider = reinterpret_cast<HCRYPTPROV>(p);
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD)
{
    Provider* p = reinterpret_cast<Provider*>(provider);
    if (p == nullptr || p->magic != kProviderMagic)
        return Fail(NTE_BAD_UID);
    p->magic = 0;
    QORVA_DELETE(p, kMemUtility);
    return TRUE;
}

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY, DWORD, HCRYPTHASH* hash)
{
    Provider* p = reinterpret_cast<Provider*>(provider);
    if (p == nullptr || p->magic != kProviderMagic || hash == nullptr)
        return Fail(NTE_BAD_UID);
    // Hash::Size and the branches on algorithm rely on this check: whatever is not MD5 is handled
    // as SHA-1.
    if (algorithm != CALG_MD5 && algorithm != CALG_SHA1)
        return Fail(NTE_BAD_ALGID);
    Hash* h = QORVA_NEW(Hash, kMemUtility)();
    h->magic = kHashMagic;
    h->algorithm = algorithm;
    h->finished = false;
    if (algorithm == CALG_MD5)
        h->md5.Begin();
    else
        h->sha1.Begin();
    *hash = reinterpret_cast<HCRYPTHASH>(h);
    return TRUE;
}

BOOL CryptHashData(HCRYPTHASH handle, const BYTE* data, DWORD length, DWORD)
{
    Hash* hash = AsHash(handle);
    if (hash == nullptr || hash->finished)
        return Fail(NTE_BAD_HASH);
    if (length > 0 && data == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    for (DWORD done = 0; done < length;)
    {
        // MD5Hasher::Append takes a signed 32-bit size, which a large DWORD would turn negative. A
        // length of 0xC0000000 goes through as three pieces of 0x40000000.
        const DWORD piece = std::min<DWORD>(length - done, 0x40000000u);
        if (hash->algorithm == CALG_MD5)
            hash->md5.Append(data + done, static_cast<int32_t>(piece));
        else
            hash->sha1.Append(data + done, piece);
        done += piece;
    }
    return TRUE;
}

BOOL CryptGetHashParam(HCRYPTHASH handle, DWORD parameter, BYTE* data, DWORD* length, DWORD)
{
    Hash* hash = AsHash(handle);
    if (hash == nullptr || length == nullptr)
        return Fail(NTE_BAD_HASH);
    if (parameter == HP_HASHSIZE)
    {
        DWORD size = hash->Size();
        if (data != nullptr && *length >= 4)
            std::memcpy(data, &size, 4);
        *length = 4;
        return TRUE;
    }
    if (parameter != HP_HASHVAL)
        return Fail(ERROR_INVALID_PARAMETER);
    // Neither a size query nor a buffer that is too short finishes the hash, so more data can
    // still be added afterwards.
    if (data == nullptr)
    {
        *length = hash->Size();
        return TRUE;
    }
    if (*length < hash->Size())
    {
        *length = hash->Size();
        return Fail(234); // ERROR_MORE_DATA
    }
    // Finishing pads and changes the hasher's state, so it happens once; later reads copy the
    // stored digest.
    if (!hash->finished)
    {
        if (hash->algorithm == CALG_MD5)
            hash->md5.Finish(hash->digest);
        else
            hash->sha1.Finish(hash->digest);
        hash->finished = true;
    }
    std::memcpy(data, hash->digest, hash->Size());
    *length = hash->Size();
    return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH handle)
{
    Hash* hash = AsHash(handle);
    if (hash == nullptr)
        return Fail(NTE_BAD_HASH);
    hash->magic = 0;
    QORVA_DELETE(hash, kMemUtility);
    return TRUE;
}
