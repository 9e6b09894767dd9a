#pragma once
// The signature test of a VR runtime plug-in before it is loaded: the WinTrust check of the file
// (Platform/Windows/WinTrust.h, reached through "wintrust" and "crypt32" as on Windows) and the
// signer's chain against the expected code-signing chain.

#include "Platform/Windows/WinTrust.h"

#include <cstdint>

// One expected certificate: its subject's common name and its issuer's name.
struct VRExpectedCertificate
{
    const char16_t* subject;
    const char16_t* issuer;
};

// 0 when the signer's chain has exactly three certificates whose names are the expected ones in
// order; -1 without a signer or chain, or with another length; -2 for a self-signed certificate
// that is not a trusted root, or a test certificate; -3 for a name that differs.
int CheckSignerChain(const VRExpectedCertificate (&expected)[3], const CRYPT_PROVIDER_SGNR* signer,
                     CertGetNameStringWFunc getName);

// Opens the file, checks its signature and its signer's chain against the runtime's expected
// chain. True leaves the file open in *openedFile (the one to load, so that a file replaced after
// the check is never loaded; the caller closes it); false closes it again (*openedFile is -1).
bool VerifyPluginSignature(const char* path, int* openedFile);

// The runtime plug-in's expected code-signing chain: signer, intermediate, root.
const VRExpectedCertificate (&GetOculusSignerChain())[3];
