// "wintrust" and "crypt32" stand-ins over OpenSSL: a file's detached CMS signature "<file>.p7s" is
// checked over the file's bytes and its signer chain against the system trust store.
#include "Platform/Windows/WinTrust.h"

#include "Platform/Windows/WinKernel.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

const GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {0x00AAC56Bu, 0xCD44u, 0x11D0u, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

// Borrows its certificate: the reference belongs to TrustState::certificates, so a context pointer
// is valid only until the close state action deletes that state.
struct CERT_CONTEXT
{
    X509* certificate;
};

namespace
{
// What a verify leaves behind for the helpers until the close: the provider data with its one
// signer and the chain's certificates.
struct TrustState
{
    // Zeroed at the start; cbStruct stays 0 until a verify succeeds, which is how
    // ProvDataFromStateData tells a usable state from a failed one.
    CRYPT_PROVIDER_DATA data{};
    // data.pasSigners points at this member and signer.pasCertChain into the chain vector, so a
    // filled state must stay where it was allocated and never be copied.
    CRYPT_PROVIDER_SGNR signer{};
    std::vector<CRYPT_PROVIDER_CERT> chain;
    std::vector<CERT_CONTEXT> contexts;
    STACK_OF(X509)* certificates = nullptr;  // owns the chain's certificates

    ~TrustState()
    {
        if (certificates != nullptr)
            sk_X509_pop_free(certificates, X509_free);
    }
};

// A bytewise comparison works because the fields of a GUID (4 + 2 + 2 + 8 bytes) leave no padding.
bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Reads by explicit offset from byte 0, so the descriptor's own file position neither matters nor
// moves. A file of 100000 bytes takes reads of 65536 and 34464 and then one of 0, which ends the
// loop. The descriptor stays open for its owner.
bool ReadAll(int fd, std::vector<unsigned char>& out)
{
    out.clear();
    unsigned char buffer[65536];
    off_t offset = 0;
    for (;;)
    {
        const ssize_t n = pread(fd, buffer, sizeof(buffer), offset);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.insert(out.end(), buffer, buffer + n);
        offset += n;
    }
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read = ReadAll(fd, out);
    close(fd);
    return read;
}

CMS_ContentInfo* ParseSignature(const std::vector<unsigned char>& bytes)
{
    // The decoder advances the pointer it is given, hence a local copy. It returns null when the
    // bytes don't parse as DER, and otherwise an object the caller must free.
    const unsigned char* p = bytes.data();
    return d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(bytes.size()));
}

// Asks whether the certificate can be its own issuer, which is how a root shows itself at the end
// of a chain.
bool SelfSigned(X509* certificate) { return X509_check_issued(certificate, certificate) == X509_V_OK; }

// Checks the file's signature; on success fills the state with the signer's verified chain.
LONG Verify(const std::vector<unsigned char>& content, const std::string& signaturePath, TrustState& state)
{
    std::vector<unsigned char> signature;
    // A missing, unreadable or empty signature file counts as an unsigned file, as do bytes that
    // don't parse below.
    if (!ReadWholeFile(signaturePath, signature) || signature.empty())
        return TRUST_E_NOSIGNATURE;
    CMS_ContentInfo* cms = ParseSignature(signature);
    if (cms == nullptr)
        return TRUST_E_NOSIGNATURE;
    X509_STORE* store = X509_STORE_new();
    X509_STORE_set_default_paths(store);
    // A code-signing chain: no S/MIME purpose is asked of the signer.
    X509_STORE_set_purpose(store, X509_PURPOSE_ANY);
    // The BIO reads straight from the content's memory without copying it, so the vector must stay
    // unchanged until BIO_free.
    BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    LONG result = 0;
    // The signature is detached, so the file's bytes are supplied as the content. CMS_BINARY keeps
    // them as they are; without it line endings would be translated as for text and the digest
    // would differ. No extra certificates are passed, so the signer's must be inside the
    // signature.
    if (CMS_verify(cms, nullptr, store, data, nullptr, CMS_BINARY) != 1)
    {
        // A chain the store does not anchor, or bytes that are not the ones signed.
        const int reason = ERR_GET_REASON(ERR_peek_last_error());
        result = reason == CMS_R_CERTIFICATE_VERIFY_ERROR ? CERT_E_UNTRUSTEDROOT : TRUST_E_BAD_DIGEST;
    }
    BIO_free(data);
    if (result == 0)
    {
        // Signers are known only after CMS_verify has matched them to certificates. This call
        // hands out a new stack of borrowed certificates, while CMS_get1_certs adds a reference to
        // each certificate; that difference decides how each stack is freed below.
        STACK_OF(X509)* signers = CMS_get0_signers(cms);
        STACK_OF(X509)* included = CMS_get1_certs(cms);
        const int signerCount = signers != nullptr ? sk_X509_num(signers) : 0;
        if (signerCount > 0)
        {
            // The chain of the first signer as the store builds it (signer first, anchor last).
            X509_STORE_CTX* context = X509_STORE_CTX_new();
            // CMS_verify doesn't hand out the chain it built, so it is built again here with the
            // signature's own certificates as candidate intermediates. X509_STORE_CTX_get1_chain
            // takes its own references, so the chain survives the freeing of the context.
            if (X509_STORE_CTX_init(context, store, sk_X509_value(signers, 0), included) == 1 && X509_verify_cert(context) == 1)
                state.certificates = X509_STORE_CTX_get1_chain(context);
            else
                result = CERT_E_CHAINING;
            X509_STORE_CTX_free(context);
        }
        else
            result = TRUST_E_NOSIGNATURE;
        if (included != nullptr)
            sk_X509_pop_free(included, X509_free);
        // Frees only the stack, since the certificates belong to the CMS object.
        if (signers != nullptr)
            sk_X509_free(signers);
        if (result == 0)
        {
            const int count = sk_X509_num(state.certificates);
            // Both vectors get their final size before any element's address is taken; growing
            // them later would leave pCert and pasCertChain dangling.
            state.contexts.resize(static_cast<size_t>(count));
            state.chain.resize(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
            {
                X509* certificate = sk_X509_value(state.certificates, i);
                state.contexts[size_t(i)].certificate = certificate;
                CRYPT_PROVIDER_CERT& c = state.chain[size_t(i)];
                c.cbStruct = sizeof(c);
                c.pCert = &state.contexts[size_t(i)];
                c.fSelfSigned = SelfSigned(certificate) ? TRUE : FALSE;
                // For a chain of signer, intermediate and root, only index 2 can be marked, and
                // only if it is self-signed. A chain that ends in an anchor which isn't
                // self-signed has no marked root.
                c.fTrustedRoot = i == count - 1 && c.fSelfSigned ? TRUE : FALSE;
                c.fTestCert = FALSE;
            }
            state.signer.cbStruct = sizeof(state.signer);
            state.signer.csCertChain = static_cast<DWORD>(count);
            state.signer.pasCertChain = state.chain.data();
            state.data.cbStruct = sizeof(state.data);
            // Reports every signer found, though only the first one's chain is stored. With two
            // signers this is 2, and ProvSignerFromChain returns null for index 1.
            state.data.csSigners = static_cast<DWORD>(signerCount);
            state.data.pasSigners = &state.signer;
        }
    }
    // The reason above was only peeked at, so the thread's OpenSSL error queue is emptied here to
    // keep old errors from being taken for those of a later call.
    ERR_clear_error();
    X509_STORE_free(store);
    CMS_ContentInfo_free(cms);
    return result;
}

LONG WinVerifyTrustImpl(HWND, GUID* action, void* trustData)
{
    if (action == nullptr || !SameGuid(*action, WINTRUST_ACTION_GENERIC_VERIFY_V2))
        return TRUST_E_ACTION_UNKNOWN;
    WINTRUST_DATA* data = static_cast<WINTRUST_DATA*>(trustData);
    if (data == nullptr)
        return TRUST_E_SUBJECT_FORM_UNKNOWN;
    // Handled before the file fields are looked at, so a close needs only the action and the state
    // handle. Clearing the handle makes a second close harmless, as deleting null does nothing.
    if (data->dwStateAction == WTD_STATEACTION_CLOSE)
    {
        delete static_cast<TrustState*>(data->hWVTStateData);
        data->hWVTStateData = nullptr;
        return 0;
    }
    if (data->dwUnionChoice != WTD_CHOICE_FILE || data->pFile == nullptr || data->pFile->pcwszFilePath == nullptr)
        return TRUST_E_SUBJECT_FORM_UNKNOWN;
    char path[4096];
    PlatformUtf16ToUtf8(data->pFile->pcwszFilePath, path, sizeof(path));
    // Windows separators become slashes so that the path opens here. The signature's path is built
    // from this result too, so the path is needed even when hFile supplies the bytes.
    for (char* c = path; *c; ++c)
        if (*c == '\\')
            *c = '/';
    std::vector<unsigned char> content;
    bool read;
    // Undoes WinTrustFileHandle, which adds 1 so that descriptor 0 isn't mistaken for a null
    // handle: a handle of 4 means descriptor 3. The caller still owns and closes that descriptor.
    if (data->pFile->hFile != nullptr)
        read = ReadAll(static_cast<int>(reinterpret_cast<intptr_t>(data->pFile->hFile) - 1), content);
    else
        read = ReadWholeFile(path, content);
    if (!read)
        return TRUST_E_SUBJECT_FORM_UNKNOWN;
    TrustState* state = new TrustState();
    const LONG result = Verify(content, std::string(path) + ".p7s", *state);
    // The state is handed over even when the check failed, so the caller must run the close action
    // whatever the result, and before verifying again with the same structure, since the handle is
    // overwritten here.
    if (data->dwStateAction == WTD_STATEACTION_VERIFY)
        data->hWVTStateData = state;
    else
        delete state;
    return result;
}

CRYPT_PROVIDER_DATA* ProvDataFromStateData(HANDLE state)
{
    TrustState* trust = static_cast<TrustState*>(state);
    // Null after a failed verify, so callers get no signer data to inspect.
    return trust != nullptr && trust->data.cbStruct != 0 ? &trust->data : nullptr;
}

CRYPT_PROVIDER_SGNR* ProvSignerFromChain(CRYPT_PROVIDER_DATA* data, DWORD signer, BOOL counterSigner, DWORD counterSignerIndex)
{
    if (data == nullptr || signer >= data->csSigners || data->pasSigners == nullptr)
        return nullptr;
    CRYPT_PROVIDER_SGNR& s = data->pasSigners[0];
    if (signer != 0)
        return nullptr;  // the chain of the first signer is the only one kept
    // The signer is zero-initialised and Verify never sets its counter signers, so for a state
    // made here this request gives null.
    if (counterSigner)
        return counterSignerIndex < s.csCounterSigners ? &s.pasCounterSigners[counterSignerIndex] : nullptr;
    return &s;
}

std::string EntryOf(X509_NAME* name, int nid)
{
    // Searching from -1 starts at the first entry, so a name that repeats an attribute gives its
    // first value. A negative index means the attribute is absent.
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return std::string();
    unsigned char* utf8 = nullptr;
    // Converts whichever string type the certificate uses to UTF-8 in a buffer OpenSSL allocates,
    // which is why it is released with OPENSSL_free after the copy.
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (length < 0)
        return std::string();
    std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

// Requests of another type, null certificates and absent attributes all end as an empty name,
// which gives a count of 1 for the NUL alone. Callers therefore test for a result above 1, not
// above 0.
DWORD CertGetNameStringWImpl(PCCERT_CONTEXT certificate, DWORD type, DWORD flags, void* typePara, LPWSTR name, DWORD capacity)
{
    std::string text;
    if (certificate != nullptr && certificate->certificate != nullptr && type == CERT_NAME_ATTR_TYPE)
    {
        X509_NAME* subject = (flags & CERT_NAME_ISSUER_FLAG) != 0 ? X509_get_issuer_name(certificate->certificate)
                                                                   : X509_get_subject_name(certificate->certificate);
        if (typePara != nullptr)
        {
            const int nid = OBJ_txt2nid(static_cast<const char*>(typePara));
            if (nid != NID_undef)
                text = EntryOf(subject, nid);
        }
        else
            for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName})
                if (!(text = EntryOf(subject, nid)).empty())
                    break;
    }
    // UTF-16 never needs more units than UTF-8 needs bytes (four bytes become at most two units),
    // so the byte count plus a NUL is enough room.
    std::vector<WCHAR> wide(text.size() + 1);
    const size_t units = PlatformUtf8ToUtf16(text.c_str(), wide.data(), wide.size());
    const DWORD needed = static_cast<DWORD>(units + 1);
    if (name == nullptr || capacity == 0)
        return needed;
    // A name too long for the buffer is cut, not refused. "Test" needs 5 units: a null buffer
    // returns 5, while a capacity of 3 stores "Te" with its NUL and returns 3.
    const DWORD written = needed <= capacity ? needed : capacity;
    std::memcpy(name, wide.data(), (written - 1) * sizeof(WCHAR));
    name[written - 1] = 0;
    return written;
}

}  // namespace

void RegisterWinTrustStandIns()
{
    // Static storage keeps both tables valid after this function returns.
    static const BuiltinExport kWinTrust[] = {
        {"WinVerifyTrust", AsBuiltinExport(WinVerifyTrustImpl)},
        {"WTHelperProvDataFromStateData", AsBuiltinExport(ProvDataFromStateData)},
        {"WTHelperGetProvSignerFromChain", AsBuiltinExport(ProvSignerFromChain)},
    };
    static const BuiltinExport kCrypt32[] = {
        {"CertGetNameStringW", AsBuiltinExport(CertGetNameStringWImpl)},
    };
    RegisterBuiltinModule("wintrust", kWinTrust, static_cast<int>(sizeof(kWinTrust) / sizeof(kWinTrust[0])));
    // The count is a literal here, unlike the computed one above, so another crypt32 export needs
    // it raised as well.
    RegisterBuiltinModule("crypt32", kCrypt32, 1);
}
