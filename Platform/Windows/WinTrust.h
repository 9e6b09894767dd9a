#pragma once
// The signature checks of WinTrust and CryptoAPI that the player makes of a native library before it
// loads it, as the stand-ins of the system libraries "wintrust" and "crypt32" (reached through
// LoadLibraryW and GetProcAddress like the real ones), over OpenSSL.
//
// A file is signed by a detached CMS signature (DER) in "<file>.p7s" beside it, over the
// file's bytes. WinVerifyTrust checks that signature and the signer's chain against the system
// trust store (OpenSSL's default paths: SSL_CERT_FILE and SSL_CERT_DIR name others); with the
// verify state action it keeps the provider data (one signer per signature, its chain from the
// signer to the trusted root) until the close state action.

#include "Platform/Windows/SystemInformation.h"
#include "Platform/Windows/WinTypes.h"

struct CERT_CONTEXT;
typedef const CERT_CONTEXT* PCCERT_CONTEXT;

// One certificate of a signer's chain.
struct CRYPT_PROVIDER_CERT
{
    DWORD cbStruct;
    PCCERT_CONTEXT pCert;
    BOOL fTrustedRoot;  // the chain's anchor in the trust store
    BOOL fSelfSigned;
    BOOL fTestCert;     // never set: the store has no test roots of its own
};

struct CRYPT_PROVIDER_SGNR
{
    DWORD cbStruct;
    DWORD csCertChain;
    CRYPT_PROVIDER_CERT* pasCertChain;  // signer first, root last
    DWORD csCounterSigners;
    CRYPT_PROVIDER_SGNR* pasCounterSigners;
};

struct CRYPT_PROVIDER_DATA
{
    DWORD cbStruct;
    DWORD csSigners;
    CRYPT_PROVIDER_SGNR* pasSigners;
};

struct WINTRUST_FILE_INFO
{
    DWORD cbStruct;
    LPCWSTR pcwszFilePath;
    // The opened file whose bytes are checked (see WinTrustFileHandle), or null to open the path.
    HANDLE hFile;
    const GUID* pgKnownSubject;
};

struct WINTRUST_DATA
{
    DWORD cbStruct;
    void* pPolicyCallbackData;
    void* pSIPClientData;
    DWORD dwUIChoice;
    DWORD fdwRevocationChecks;
    DWORD dwUnionChoice;
    WINTRUST_FILE_INFO* pFile;
    DWORD dwStateAction;
    HANDLE hWVTStateData;
    LPCWSTR pwszURLReference;
    DWORD dwProvFlags;
    DWORD dwUIContext;
};

enum : DWORD
{
    WTD_UI_NONE = 2,
    WTD_REVOKE_NONE = 0,
    WTD_CHOICE_FILE = 1,
    WTD_STATEACTION_IGNORE = 0,
    WTD_STATEACTION_VERIFY = 1,
    WTD_STATEACTION_CLOSE = 2,
    CERT_NAME_ATTR_TYPE = 3,
    CERT_NAME_ISSUER_FLAG = 1,
};

// WinVerifyTrust results other than 0 (success).
enum : LONG
{
    TRUST_E_ACTION_UNKNOWN = static_cast<LONG>(0x800B0002u),
    TRUST_E_SUBJECT_FORM_UNKNOWN = static_cast<LONG>(0x800B0003u),
    TRUST_E_NOSIGNATURE = static_cast<LONG>(0x800B0100u),
    TRUST_E_BAD_DIGEST = static_cast<LONG>(0x80096010u),
    CERT_E_UNTRUSTEDROOT = static_cast<LONG>(0x800B0109u),
    CERT_E_CHAINING = static_cast<LONG>(0x800B010Au),
};

// The generic verify action {00AAC56B-CD44-11D0-8CC2-00C04FC295EE}.
extern const GUID WINTRUST_ACTION_GENERIC_VERIFY_V2;
#define szOID_COMMON_NAME "2.5.4.3"

typedef LONG (*WinVerifyTrustFunc)(HWND window, GUID* action, void* data);
typedef CRYPT_PROVIDER_DATA* (*WTHelperProvDataFromStateDataFunc)(HANDLE state);
typedef CRYPT_PROVIDER_SGNR* (*WTHelperGetProvSignerFromChainFunc)(CRYPT_PROVIDER_DATA* data, DWORD signer, BOOL counterSigner,
                                                                   DWORD counterSignerIndex);
// The subject's (or with CERT_NAME_ISSUER_FLAG the issuer's) attribute of the OID given as
// typePara ("2.5.4.3"), or without one its common name, else its organisational unit, else its
// organisation; the count of UTF-16 units written including the NUL (1 for none).
typedef DWORD (*CertGetNameStringWFunc)(PCCERT_CONTEXT certificate, DWORD type, DWORD flags, void* typePara, LPWSTR name,
                                        DWORD capacity);

// The handle WINTRUST_FILE_INFO::hFile takes for a file opened with open(2).
inline HANDLE WinTrustFileHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1); }

// Registers "wintrust" and "crypt32" with their exports ("WinVerifyTrust",
// "WTHelperProvDataFromStateData", "WTHelperGetProvSignerFromChain"; "CertGetNameStringW").
void RegisterWinTrustStandIns();
