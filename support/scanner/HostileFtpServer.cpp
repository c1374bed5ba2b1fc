#include "support/scanner/HostileFtpServer.h"

#include "support/scanner/ServerProcess.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace kv::test {

namespace {

void WriteBytes(const std::filesystem::path& path, const std::string& strBytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
    if (!out)
        throw std::system_error(errno, std::generic_category(), path.string());
}

}  // namespace

CHostileFtpServer::CHostileFtpServer(CHostileOptions options)
{
    std::string strTemplate = (std::filesystem::temp_directory_path() / "kv-hostile-XXXXXX").string();
    if (::mkdtemp(strTemplate.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_folder = strTemplate;
    WriteBytes(m_folder / "listing", options.m_strListing);
    WriteBytes(m_folder / "download", options.m_strDownload);
    std::vector<std::string> args = {"/usr/bin/python3", ScriptPath(),
                                     "--list-data-file", (m_folder / "listing").string(),
                                     "--retr-data-file", (m_folder / "download").string()};
    args.insert(args.end(), options.m_args.begin(), options.m_args.end());
    try {
        m_nPort = StartServerProcess(args, m_pid);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        throw;
    }
}

CHostileFtpServer::~CHostileFtpServer()
{
    StopServerProcess(m_pid);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string CHostileFtpServer::ScriptPath()
{
    return KV_HOSTILE_FTP_SCRIPT;
}

}  // namespace kv::test
