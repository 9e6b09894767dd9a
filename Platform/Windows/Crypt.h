#pragma once
// The CryptoAPI hash calls: SHA-1 (FIPS 180-4) and MD5 (RFC 1321) in the default RSA provider.

#include "Platform/Windows/WinTypes.h"

typedef uintptr_t HCRYPTPROV;
typedef uintptr_t HCRYPTHASH;
typedef uintptr_t HCRYPTKEY;
typedef unsigned int ALG_ID;

enum : DWORD
{
    PROV_RSA_FULL = 1,
    CRYPT_VERIFYCONTEXT = 0xF0000000u,
    HP_HASHVAL = 0x0002,
    HP_HASHSIZE = 0x0004,
};

enum : ALG_ID
{
    CALG_MD5 = 0x00008003,
    CALG_SHA1 = 0x00008004,
};

enum : DWORD
{
    NTE_BAD_ALGID = 0x80090008u,
    NTE_BAD_HASH = 0x80090002u,
    NTE_BAD_UID = 0x80090001u,
};

BOOL CryptAcquireContextA(HCRYPTPROV* provider, const char* container, const char* providerName, DWORD type, DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
// HP_HASHVAL finishes the hash; data null asks for the size.
BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* length, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);
