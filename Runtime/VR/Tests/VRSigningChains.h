#pragma once
// Code-signing chains made with openssl for the tests of the runtime plug-in's signature test, and
// the detached signatures "<file>.p7s" they make: a trusted root with the runtime's intermediate
// and signer under it ("leaf", "ca"), a signer of other names ("other"), a signer straight under
// the root ("direct"), and a chain under a root nobody trusts ("rogueleaf", "rogueca").

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vrsigning
{
inline int Run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

// Certificates made with openssl: a trusted root, the runtime's intermediate and signer under it,
// a signer of other names, a signer straight under the root, and a root nobody trusts.
class SigningChains
{
public:
    SigningChains(const std::filesystem::path& folder, const char* openssl) : m_Folder(folder), m_OpenSSL(openssl)
    {
        std::filesystem::create_directories(folder);
        const std::string ssl = "'" + m_OpenSSL + "'";
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
        auto in = [&](const char* name) { return "'" + (folder / name).string() + "'"; };
        std::ofstream(folder / "ca.ext") << "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n";
        std::ofstream(folder / "leaf.ext") << "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n";
        for (const char* root : {"root", "rogue"})
            m_Ok &= Run(ssl + " req -x509" + key + "-keyout " + in((std::string(root) + ".key").c_str()) + " -out " +
                        in((std::string(root) + ".pem").c_str()) + " -days 30 -subj '/CN=OVRPlugin Root CA'" +
                        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign") == 0;
        Issue("ca", "OVRPlugin Code Signing CA", "root", "ca.ext");
        Issue("leaf", "OVRPlugin Runtime Code Signing", "ca", "leaf.ext");
        Issue("other", "Someone Else Code Signing", "ca", "leaf.ext");
        Issue("direct", "OVRPlugin Runtime Code Signing", "root", "leaf.ext");
        Issue("rogueca", "OVRPlugin Code Signing CA", "rogue", "ca.ext");
        Issue("rogueleaf", "OVRPlugin Runtime Code Signing", "rogueca", "leaf.ext");
    }
    bool Ok() const { return m_Ok; }
    std::filesystem::path TrustedRoot() const { return m_Folder / "root.pem"; }

    // Signs the file with a detached signature "<file>.p7s" by the signer, with the intermediate
    // (or none) in the signature's certificates.
    bool Sign(const std::filesystem::path& file, const char* signer, const char* intermediate) const
    {
        std::string command = "'" + m_OpenSSL + "' cms -sign -binary -md sha256 -in '" + file.string() + "' -signer '" +
                              (m_Folder / (std::string(signer) + ".pem")).string() + "' -inkey '" +
                              (m_Folder / (std::string(signer) + ".key")).string() + "' -outform DER -out '" + file.string() + ".p7s'";
        if (intermediate != nullptr)
            command += " -certfile '" + (m_Folder / (std::string(intermediate) + ".pem")).string() + "'";
        return Run(command) == 0;
    }

private:
    void Issue(const char* name, const char* commonName, const char* issuer, const char* extensions)
    {
        const std::string ssl = "'" + m_OpenSSL + "'";
        auto at = [&](const std::string& file) { return "'" + (m_Folder / file).string() + "'"; };
        m_Ok &= Run(ssl + " req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + at(std::string(name) + ".key") +
                    " -out " + at(std::string(name) + ".csr") + " -subj '/CN=" + commonName + "'") == 0;
        m_Ok &= Run(ssl + " x509 -req -in " + at(std::string(name) + ".csr") + " -CA " + at(std::string(issuer) + ".pem") + " -CAkey " +
                    at(std::string(issuer) + ".key") + " -CAcreateserial -days 30 -extfile " + at(extensions) + " -out " +
                    at(std::string(name) + ".pem")) == 0;
    }
    std::filesystem::path m_Folder;
    std::string m_OpenSSL;
    bool m_Ok = true;
};

}  // namespace vrsigning
