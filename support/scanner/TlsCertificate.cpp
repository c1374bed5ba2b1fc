#include "support/scanner/TlsCertificate.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kv::test {

namespace {

void RunShell(const std::string& strCommand)
{
    if (std::system(strCommand.c_str()) != 0)
        throw std::runtime_error("failed: " + strCommand);
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

CTlsCertificate::CTlsCertificate(const std::string& strCommonName)
{
    std::string strTemplate = (std::filesystem::temp_directory_path() / "kv-cert-XXXXXX").string();
    if (::mkdtemp(strTemplate.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_folder = strTemplate;
    m_pem = m_folder / "server.pem";
    const std::string strDir = m_folder.string();
    RunShell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=" +
             strCommonName + " -keyout '" + strDir + "/key.pem' -out '" + strDir + "/cert.pem' 2>/dev/null");
    RunShell("cat '" + strDir + "/cert.pem' '" + strDir + "/key.pem' > '" + m_pem.string() + "'");
    RunShell("openssl x509 -in '" + strDir + "/cert.pem' -noout -fingerprint -sha256 > '" + strDir + "/fp.txt'");
    // "sha256 Fingerprint=AB:CD:..."
    std::string strLine = ReadText(m_folder / "fp.txt");
    const std::size_t nEqual = strLine.find('=');
    if (nEqual == std::string::npos)
        throw std::runtime_error("no fingerprint");
    strLine = strLine.substr(nEqual + 1);
    while (!strLine.empty() && (strLine.back() == '\n' || strLine.back() == '\r'))
        strLine.pop_back();
    m_strFingerprint = strLine;
}

CTlsCertificate::~CTlsCertificate()
{
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

}  // namespace kv::test
