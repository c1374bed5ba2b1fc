#include "support/scanner/SimulatedScanner.h"

#include "support/scanner/ServerProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace kv::test {

namespace {

std::filesystem::path MakeTempFolder()
{
    std::string strTemplate = (std::filesystem::temp_directory_path() / "kv-scanner-XXXXXX").string();
    if (::mkdtemp(strTemplate.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    return strTemplate;
}

}  // namespace

CSimulatedScanner::CSimulatedScanner(CScannerOptions options) : m_options(std::move(options)), m_root(MakeTempFolder())
{ }

CSimulatedScanner::~CSimulatedScanner()
{
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

std::string CSimulatedScanner::ScriptPath()
{
    return KV_SIMULATED_SCANNER_SCRIPT;
}

std::string CSimulatedScanner::PythonPath()
{
    return "/usr/bin/python3";
}

void CSimulatedScanner::Start()
{
    if (IsRunning())
        return;
    std::vector<std::string> args = {PythonPath(),    ScriptPath(), "--root",
                                     m_root.string(), "--host",     m_options.m_strHost};
    for (const auto& [strUser, strPassword] : m_options.m_mailboxes) {
        args.push_back("--mailbox");
        args.push_back(strUser + ":" + strPassword);
    }
    args.insert(args.end(), m_options.m_faults.begin(), m_options.m_faults.end());
    m_nPort = StartServerProcess(args, m_pid);
}

void CSimulatedScanner::Stop()
{
    StopServerProcess(m_pid);
}

std::filesystem::path CSimulatedScanner::PutDocument(const std::string& strUser, const std::string& strName,
                                                     const std::string& strContents) const
{
    std::filesystem::create_directories(Mailbox(strUser));
    const std::filesystem::path path = Mailbox(strUser) / strName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(strContents.data(), static_cast<std::streamsize>(strContents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::string CSimulatedScanner::Pattern(std::size_t nSize, unsigned nSeed)
{
    std::string strData(nSize, '\0');
    std::uint32_t nState = 2463534242u ^ nSeed;
    for (char& c : strData) {
        nState ^= nState << 13;
        nState ^= nState >> 17;
        nState ^= nState << 5;
        c = static_cast<char>(nState & 0xFF);
    }
    return strData;
}

std::filesystem::path CSimulatedScanner::PutPatternDocument(const std::string& strUser, const std::string& strName,
                                                            std::size_t nSize, unsigned nSeed) const
{
    return PutDocument(strUser, strName, Pattern(nSize, nSeed));
}

std::filesystem::path CSimulatedScanner::PutFolder(const std::string& strUser, const std::string& strName) const
{
    const std::filesystem::path path = Mailbox(strUser) / strName;
    std::filesystem::create_directories(path);
    return path;
}

void CSimulatedScanner::SetModified(const std::filesystem::path& path, std::time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::system_error(errno, std::generic_category(), "utimensat");
}

}  // namespace kv::test
