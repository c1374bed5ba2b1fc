// A self-signed server certificate for the TLS tests, made with `openssl req` in a folder of
// its own: certificate and key in one PEM file, and its SHA-256 fingerprint as our client prints
// it ("AB:CD:..."). Throws std::runtime_error when openssl fails.
#pragma once

#include <filesystem>
#include <string>

namespace kv::test {

class CTlsCertificate {
public:
    explicit CTlsCertificate(const std::string& strCommonName = "localhost");
    ~CTlsCertificate();
    CTlsCertificate(const CTlsCertificate&) = delete;
    CTlsCertificate& operator=(const CTlsCertificate&) = delete;

    // Certificate followed by its private key.
    const std::filesystem::path& PemPath() const { return m_pem; }
    const std::string& Fingerprint() const { return m_strFingerprint; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_pem;
    std::string m_strFingerprint;
};

}  // namespace kv::test
