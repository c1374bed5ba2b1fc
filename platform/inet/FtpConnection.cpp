#include "platform/inet/FtpConnection.h"

#include "platform/inet/InternetException.h"
#include "platform/inet/InternetFile.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>

using kv::inet::CFtpFileEntry;
using kv::inet::CFtpReply;
using kv::inet::CSocket;
using kv::inet::CSocketAddress;

namespace {

// The server may quote what it was sent; the password never goes on into an error text.
std::string WithoutSecret(std::string strText, const std::string& strSecret)
{
    if (strSecret.empty())
        return strText;
    for (std::size_t nAt = strText.find(strSecret); nAt != std::string::npos; nAt = strText.find(strSecret, nAt))
        strText.replace(nAt, strSecret.size(), "********");
    return strText;
}

// "229 Entering Extended Passive Mode (|||6446|)": the port between the delimiters.
std::optional<unsigned short> ParseEpsvPort(const std::string& strText)
{
    const std::size_t nOpen = strText.find('(');
    if (nOpen == std::string::npos || nOpen + 4 >= strText.size())
        return std::nullopt;
    const char cDelimiter = strText[nOpen + 1];
    if (strText[nOpen + 2] != cDelimiter || strText[nOpen + 3] != cDelimiter)
        return std::nullopt;
    unsigned long nPort = 0;
    std::size_t i = nOpen + 4;
    for (; i < strText.size() && i < nOpen + 10 && strText[i] >= '0' && strText[i] <= '9'; ++i)
        nPort = nPort * 10 + static_cast<unsigned long>(strText[i] - '0');
    if (i == nOpen + 4 || i >= strText.size() || strText[i] != cDelimiter || nPort == 0 || nPort > 65535)
        return std::nullopt;
    return static_cast<unsigned short>(nPort);
}

// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": only the port is used.
std::optional<unsigned short> ParsePasvPort(const std::string& strText)
{
    std::size_t i = 4;
    while (i < strText.size() && (strText[i] < '0' || strText[i] > '9'))
        ++i;
    std::array<unsigned, 6> numbers{};
    for (std::size_t n = 0; n < numbers.size(); ++n) {
        std::size_t nDigits = 0;
        unsigned nValue = 0;
        for (; i < strText.size() && strText[i] >= '0' && strText[i] <= '9' && nDigits < 4; ++i, ++nDigits)
            nValue = nValue * 10 + static_cast<unsigned>(strText[i] - '0');
        if (nDigits == 0 || nValue > 255)
            return std::nullopt;
        numbers[n] = nValue;
        if (n + 1 < numbers.size()) {
            if (i >= strText.size() || strText[i] != ',')
                return std::nullopt;
            ++i;
        }
    }
    const unsigned nPort = numbers[4] * 256 + numbers[5];
    if (nPort == 0)
        return std::nullopt;
    return static_cast<unsigned short>(nPort);
}

std::pair<std::string, std::string> SplitMask(const std::string& strMask)
{
    const std::size_t nSlash = strMask.rfind('/');
    if (nSlash == std::string::npos)
        return {std::string(), strMask.empty() ? std::string("*") : strMask};
    std::string strFolder = strMask.substr(0, nSlash);
    if (strFolder.empty())
        strFolder = "/";
    std::string strName = strMask.substr(nSlash + 1);
    return {strFolder, strName.empty() ? std::string("*") : strName};
}

}  // namespace

CFtpConnection::CFtpConnection(CKey, std::shared_ptr<const kv::inet::CCancelSignal> pCancel,
                               const kv::inet::CInternetTimeouts& timeouts, BOOL bPassive)
    : m_control(std::move(pCancel), timeouts), m_bPassive(bPassive)
{
}

CFtpConnection::~CFtpConnection()
{
    Close();
}

void CFtpConnection::Open(const std::string& strServer, const std::string& strUser, const std::string& strPassword,
                          INTERNET_PORT nPort)
{
    if (m_control.Cancel()->IsRaised())
        throw CInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
    const std::vector<CSocketAddress> addresses = kv::inet::ResolveHost(strServer, nPort);
    m_control.Connect(addresses);
    try {
        CFtpReply greeting = m_control.ReadReply();
        while (greeting.Kind() == 1)
            greeting = m_control.ReadReply();
        if (greeting.Kind() != 2)
            ThrowReply(greeting);
        Login(strUser, strPassword);
        SetTransferType('I');
    } catch (const CInternetException&) {
        // A connection that never got going is dropped without a QUIT it may never answer.
        m_control.MarkBroken();
        throw;
    }
}

void CFtpConnection::Login(const std::string& strUser, const std::string& strPassword)
{
    const auto refuse = [&](const CFtpReply& reply) {
        if (reply.m_nCode == 530)
            throw CInternetException(ERROR_INTERNET_INCORRECT_PASSWORD);
        throw CInternetException(ERROR_INTERNET_EXTENDED_ERROR, WithoutSecret(reply.m_strText, strPassword));
    };
    const CFtpReply user = m_control.Command("USER " + (strUser.empty() ? std::string("anonymous") : strUser));
    if (user.Kind() == 2)
        return;
    if (user.Kind() != 3 || user.m_nCode == 332)
        refuse(user);
    try {
        const CFtpReply pass = m_control.Command("PASS " + strPassword);
        if (pass.Kind() != 2)
            refuse(pass);
    } catch (const CInternetException& e) {
        if (e.m_dwError == static_cast<DWORD>(ERROR_INVALID_PARAMETER))
            throw CInternetException(ERROR_INTERNET_INCORRECT_PASSWORD);
        throw;
    }
}

void CFtpConnection::SetTransferType(char cType)
{
    if (m_cType == cType)
        return;
    const CFtpReply reply = m_control.Command(std::string("TYPE ") + cType);
    if (reply.Kind() != 2)
        ThrowReply(reply);
    m_cType = cType;
}

void CFtpConnection::EnsureIdle() const
{
    if (m_control.Cancel()->IsRaised())
        throw CInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
    if (m_pOpenFile != nullptr)
        throw CInternetException(ERROR_FTP_TRANSFER_IN_PROGRESS);
    if (!m_control.IsUsable())
        throw CInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
}

void CFtpConnection::LearnFeatures()
{
    if (m_bFeaturesKnown)
        return;
    const CFtpReply reply = m_control.Command("FEAT");
    m_bFeaturesKnown = true;
    if (reply.Kind() != 2)
        return;
    // One feature per line, each line starting with a blank; MLST implies MLSD.
    std::size_t nLine = 0;
    while (nLine < reply.m_strText.size()) {
        std::size_t nEnd = reply.m_strText.find('\n', nLine);
        if (nEnd == std::string::npos)
            nEnd = reply.m_strText.size();
        std::string_view line(reply.m_strText.data() + nLine, nEnd - nLine);
        nLine = nEnd + 1;
        if (line.empty() || line[0] != ' ')
            continue;
        line.remove_prefix(1);
        if (line.size() >= 4 && (line.compare(0, 4, "MLST") == 0 || line.compare(0, 4, "mlst") == 0) &&
            (line.size() == 4 || line[4] == ' '))
            m_bMachineListing = true;
    }
}

unsigned short CFtpConnection::AskPassivePort()
{
    if (!m_bEpsvRefused) {
        const CFtpReply reply = m_control.Command("EPSV");
        if (reply.m_nCode == 229) {
            if (const auto nPort = ParseEpsvPort(reply.m_strText))
                return *nPort;
            m_control.MarkBroken();
            throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
        }
        m_bEpsvRefused = true;
    }
    if (m_control.Peer().Family() != AF_INET)
        throw CInternetException(ERROR_INTERNET_EXTENDED_ERROR, "The server offers no passive mode for IPv6.");
    const CFtpReply reply = m_control.Command("PASV");
    if (reply.m_nCode != 227)
        ThrowReply(reply);
    const auto nPort = ParsePasvPort(reply.m_strText);
    if (!nPort) {
        m_control.MarkBroken();
        throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
    }
    return *nPort;
}

CFtpConnection::CTransferStart CFtpConnection::ConnectPassive(const std::string& strCommand)
{
    CSocketAddress address = m_control.Peer();
    address.SetPort(AskPassivePort());
    CTransferStart start;
    start.m_data = CSocket(m_control.Cancel());
    start.m_data.Connect(address, m_control.Timeouts().m_dwConnect);
    start.m_reply = m_control.Command(strCommand);
    start.m_bAccepted = start.m_reply.Kind() == 1 || start.m_reply.Kind() == 2;
    return start;
}

CFtpConnection::CTransferStart CFtpConnection::AcceptActive(const std::string& strCommand)
{
    CSocketAddress local = m_control.Local();
    local.SetPort(0);
    CSocket listener(m_control.Cancel());
    listener.Listen(local);
    const CSocketAddress bound = listener.Local();
    const std::string strHost = bound.HostText();
    const unsigned short nPort = bound.Port();
    bool bAnnounced = false;
    if (!m_bEprtRefused) {
        const std::string strEprt = "EPRT |" + std::string(bound.Family() == AF_INET6 ? "2" : "1") + "|" + strHost +
                                    "|" + std::to_string(nPort) + "|";
        const CFtpReply reply = m_control.Command(strEprt);
        bAnnounced = reply.Kind() == 2;
        m_bEprtRefused = !bAnnounced;
    }
    if (!bAnnounced) {
        if (bound.Family() != AF_INET)
            throw CInternetException(ERROR_INTERNET_EXTENDED_ERROR, "The server offers no active mode for IPv6.");
        std::string strPort = "PORT " + strHost + "," + std::to_string(nPort >> 8) + "," + std::to_string(nPort & 0xFF);
        std::replace(strPort.begin(), strPort.end(), '.', ',');
        const CFtpReply reply = m_control.Command(strPort);
        if (reply.Kind() != 2)
            ThrowReply(reply);
    }
    CTransferStart start;
    start.m_reply = m_control.Command(strCommand);
    start.m_bAccepted = start.m_reply.Kind() == 1 || start.m_reply.Kind() == 2;
    if (!start.m_bAccepted)
        return start;
    CSocketAddress peer;
    start.m_data = listener.Accept(m_control.Timeouts().m_dwListen, peer);
    // Only the server itself may deliver the data.
    if (!peer.SameHost(m_control.Peer())) {
        m_control.MarkBroken();
        throw CInternetException(ERROR_INTERNET_CANNOT_CONNECT);
    }
    return start;
}

CFtpConnection::CTransferStart CFtpConnection::StartTransfer(const std::string& strCommand)
{
    try {
        return m_bPassive ? ConnectPassive(strCommand) : AcceptActive(strCommand);
    } catch (const CInternetException& e) {
        // A failure after the command went out leaves replies we will never read.
        if (e.m_dwError != ERROR_INTERNET_EXTENDED_ERROR)
            m_control.MarkBroken();
        throw;
    }
}

std::vector<CFtpFileEntry> CFtpConnection::ListFiles(const std::string& strMask)
{
    EnsureIdle();
    LearnFeatures();
    const std::pair<std::string, std::string> folderAndMask = SplitMask(strMask);
    const std::string& strFolder = folderAndMask.first;
    const std::string& strNameMask = folderAndMask.second;
    const std::string strArgument = strFolder.empty() ? std::string() : " " + strFolder;

    CTransferStart start = StartTransfer((m_bMachineListing ? "MLSD" : "LIST") + strArgument);
    if (!start.m_bAccepted && m_bMachineListing && (start.m_reply.m_nCode == 500 || start.m_reply.m_nCode == 502)) {
        m_bMachineListing = false;
        start = StartTransfer("LIST" + strArgument);
    }
    if (!start.m_bAccepted) {
        if (start.m_reply.m_nCode == 450 || start.m_reply.m_nCode == 550)
            return {};  // nothing there
        ThrowReply(start.m_reply);
    }

    std::vector<CFtpFileEntry> entries;
    std::size_t nNameBytes = 0;
    const kv::inet::CListingDate today = kv::inet::ListingDateNow();
    const auto addLine = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || entries.size() >= kMaxListingEntries)
            return;
        auto entry = m_bMachineListing ? kv::inet::ParseMlsdLine(line) : kv::inet::ParseListLine(line, today);
        if (entry && kv::inet::MatchFileMask(strNameMask, entry->m_strName) &&
            nNameBytes + entry->m_strName.size() <= kMaxListingNameBytes) {
            nNameBytes += entry->m_strName.size();
            entries.push_back(std::move(*entry));
        }
    };

    try {
        if (start.m_data.IsOpen()) {
            std::vector<char> buffer(65536);
            std::string line;
            bool bOverlong = false;  // an over-long line is skipped up to its end
            std::size_t nTotal = 0;
            for (;;) {
                const std::size_t nRead =
                    start.m_data.ReceiveSome(buffer.data(), buffer.size(), m_control.Timeouts().m_dwDataReceive);
                if (nRead == 0)
                    break;
                nTotal += nRead;
                if (nTotal > kMaxListingBytes)
                    throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
                std::string_view chunk(buffer.data(), nRead);
                while (!chunk.empty()) {
                    const std::size_t nLf = chunk.find('\n');
                    const std::string_view piece = chunk.substr(0, nLf);
                    if (!bOverlong) {
                        if (line.size() + piece.size() > kMaxListingLine) {
                            bOverlong = true;
                            line.clear();
                        } else {
                            line.append(piece);
                        }
                    }
                    if (nLf == std::string_view::npos)
                        break;
                    if (!bOverlong)
                        addLine(line);
                    line.clear();
                    bOverlong = false;
                    chunk.remove_prefix(nLf + 1);
                }
            }
            if (!bOverlong && !line.empty())
                addLine(line);
            start.m_data.Close();
        }
        if (start.m_reply.Kind() == 1) {
            const CFtpReply done = m_control.ReadReply();
            if (done.Kind() != 2)
                ThrowReply(done);
        }
    } catch (const CInternetException& e) {
        if (e.m_dwError != ERROR_INTERNET_EXTENDED_ERROR)
            m_control.MarkBroken();
        throw;
    }
    return entries;
}

BOOL CFtpConnection::Remove(LPCSTR pstrFileName)
{
    try {
        EnsureIdle();
        const CFtpReply reply = m_control.Command(std::string("DELE ") + (pstrFileName != nullptr ? pstrFileName : ""));
        return reply.Kind() == 2 ? TRUE : FALSE;
    } catch (const CInternetException&) {
        return FALSE;
    }
}

std::unique_ptr<CInternetFile> CFtpConnection::OpenFile(LPCSTR pstrFileName, DWORD dwAccess, DWORD dwFlags,
                                                        DWORD_PTR /*dwContext*/)
{
    if (dwAccess != GENERIC_READ)
        throw CInternetException(static_cast<DWORD>(ERROR_INVALID_PARAMETER), "Only reading is supported.");
    const std::string strName = pstrFileName != nullptr ? pstrFileName : "";
    EnsureIdle();
    SetTransferType((dwFlags & FTP_TRANSFER_TYPE_ASCII) != 0 && (dwFlags & FTP_TRANSFER_TYPE_BINARY) == 0 ? 'A' : 'I');
    CTransferStart start = StartTransfer("RETR " + strName);
    if (!start.m_bAccepted)
        ThrowReply(start.m_reply);
    auto pFile = std::make_unique<CInternetFile>(CInternetFile::CKey{}, this, std::move(start.m_data), strName,
                                                 start.m_reply.Kind() == 2);
    m_pOpenFile = pFile.get();
    return pFile;
}

void CFtpConnection::FileClosed(CInternetFile* pFile)
{
    if (m_pOpenFile == pFile)
        m_pOpenFile = nullptr;
}

void CFtpConnection::Close()
{
    if (m_pOpenFile != nullptr) {
        m_pOpenFile->Detach();
        m_pOpenFile = nullptr;
        m_control.MarkBroken();
    }
    if (m_control.IsUsable() && !m_control.Cancel()->IsRaised()) {
        try {
            m_control.Command("QUIT");
        } catch (const CInternetException&) {
            // Closing anyway.
        }
    }
    m_control.Close();
}
