/*
 * Checks a plug-in file's signature with WinVerifyTrust, then compares the signer's three
 * certificates with a fixed chain of names. VerifyPluginSignature looks up the Windows functions
 * at run time, keeps the file open across both checks and hands its descriptor to the caller on
 * success.
 */
#include "VR/VRPluginSignature.h"

#include "Platform/Windows/WinKernel.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
// The runtime plug-in's code-signing chain.
const VRExpectedCertificate kOculusChain[3] = {
    {u"OVRPlugin Runtime Code Signing", u"OVRPlugin Code Signing CA"},
    {u"OVRPlugin Code Signing CA", u"OVRPlugin Root CA"},
    {u"OVRPlugin Root CA", u"OVRPlugin Root CA"},
};

// Exact, case-sensitive comparison. The loop stops at the first terminator in either name and the
// last test compares what stands there, so "AB" and "ABC" differ at index 2.
bool NameEquals(const WCHAR* a, const char16_t* b)
{
    size_t i = 0;
    for (; a[i] != 0 && b[i] != 0; ++i)
        if (a[i] != b[i])
            return false;
    return a[i] == b[i];
}
}  // namespace

const VRExpectedCertificate (&GetOculusSignerChain())[3] { return kOculusChain; }

int CheckSignerChain(const VRExpectedCertificate (&expected)[3], const CRYPT_PROVIDER_SGNR* signer, CertGetNameStringWFunc getName)
{
    if (signer == nullptr || signer->pasCertChain == nullptr || signer->csCertChain != 3)
        return -1;
    // Entry 0 is the signing certificate and entry 2 the root. The flags are tested before the
    // names, so a test certificate with the expected names yields -2, not -3.
    for (DWORD i = 0; i < 3; ++i)
    {
        const CRYPT_PROVIDER_CERT& certificate = signer->pasCertChain[i];
        if ((certificate.fSelfSigned && !certificate.fTrustedRoot) || certificate.fTestCert)
            return -2;
        WCHAR subject[400] = {}, issuer[400] = {};
        getName(certificate.pCert, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME), subject, 400);
        getName(certificate.pCert, CERT_NAME_ATTR_TYPE, CERT_NAME_ISSUER_FLAG, nullptr, issuer, 400);
        if (!NameEquals(subject, expected[i].subject) || !NameEquals(issuer, expected[i].issuer))
            return -3;
    }
    return 0;
}

bool VerifyPluginSignature(const char* path, int* openedFile)
{
    *openedFile = -1;
    HMODULE wintrust = LoadLibraryW(u"wintrust");
    HMODULE crypt32 = LoadLibraryW(u"crypt32");
    if (wintrust == nullptr || crypt32 == nullptr || path == nullptr)
        return false;
    const CertGetNameStringWFunc getName = reinterpret_cast<CertGetNameStringWFunc>(reinterpret_cast<void (*)()>(GetProcAddress(crypt32, "CertGetNameStringW")));
    const WinVerifyTrustFunc verify = reinterpret_cast<WinVerifyTrustFunc>(reinterpret_cast<void (*)()>(GetProcAddress(wintrust, "WinVerifyTrust")));
    const WTHelperProvDataFromStateDataFunc providerData =
        reinterpret_cast<WTHelperProvDataFromStateDataFunc>(reinterpret_cast<void (*)()>(GetProcAddress(wintrust, "WTHelperProvDataFromStateData")));
    const WTHelperGetProvSignerFromChainFunc signerOf =
        reinterpret_cast<WTHelperGetProvSignerFromChainFunc>(reinterpret_cast<void (*)()>(GetProcAddress(wintrust, "WTHelperGetProvSignerFromChain")));
    if (getName == nullptr || verify == nullptr || providerData == nullptr || signerOf == nullptr)
        return false;

    // UTF-16 needs no more units than the UTF-8 text has bytes, so this length is enough before
    // the resize to the returned count.
    std::u16string widePath(std::strlen(path) + 1, u'\0');
    widePath.resize(PlatformUtf8ToUtf16(path, widePath.data(), widePath.size()));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;

    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = widePath.c_str();
    // Passing the open descriptor ties the check to the very file that the caller receives.
    file.hFile = WinTrustFileHandle(fd);
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

    bool valid = false;
    // The provider data and its signer belong to the verification state, so the chain is read
    // before that state is closed. A file with more than one signer is refused.
    if (verify(window, &action, &data) == 0 && data.hWVTStateData != nullptr)
        if (CRYPT_PROVIDER_DATA* provider = providerData(data.hWVTStateData))
            if (provider->csSigners == 1)
                valid = CheckSignerChain(kOculusChain, signerOf(provider, 0, FALSE, 0), getName) == 0;
    // Runs after a failed check too, since the state from the first call has to be released either
    // way.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    verify(window, &action, &data);
    if (valid)
        *openedFile = fd;
    else
        close(fd);
    return valid;
}
