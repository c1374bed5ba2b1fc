// Data connections: passive (EPSV, then PASV) to the control connection's peer, or active
// (EPRT, then PORT) accepting only the server itself.
#include "platform/inet/FtpConnection.h"
#include "platform/inet/InternetException.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>

using kv::inet::CFtpFileEntry;
using kv::inet::CFtpReply;
using kv::inet::CSocket;
using kv::inet::CSocketAddress;

namespace {

// "229 Entering Extended Passive Mode (|||6446|)": the port between the delimiters.
std::optional<unsigned short> ParseEpsvPort(const std::string& strText)
{
    const std::size_t nOpen = strText.find('(');
    // Makes sure that the three delimiters and at least one more character exist before they are
    // indexed.
    if (nOpen == std::string::npos || nOpen + 4 >= strText.size())
        return std::nullopt;
    const char cDelimiter = strText[nOpen + 1];
    if (strText[nOpen + 2] != cDelimiter || strText[nOpen + 3] != cDelimiter)
        return std::nullopt;
    unsigned long nPort = 0;
    std::size_t i = nOpen + 4;
    // Reads six digits at most, so nPort cannot overflow before the range check.
    for (; i < strText.size() && i < nOpen + 10 && strText[i] >= '0' && strText[i] <= '9'; ++i)
        nPort = nPort * 10 + static_cast<unsigned long>(strText[i] - '0');
    // The closing delimiter must follow the digits at once, so a cut-off reply or a longer number
    // is refused instead of giving a wrong port.
    if (i == nOpen + 4 || i >= strText.size() || strText[i] != cDelimiter || nPort == 0 || nPort > 65535)
        return std::nullopt;
    return static_cast<unsigned short>(nPort);
}

// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": only the port is used.
std::optional<unsigned short> ParsePasvPort(const std::string& strText)
{
    // Starts behind the reply code and its separator, or the digits of 227 would be taken for h1.
    // Skipping to the next digit also accepts replies without parentheses.
    std::size_t i = 4;
    while (i < strText.size() && (strText[i] < '0' || strText[i] > '9'))
        ++i;
    std::array<unsigned, 6> numbers{};
    for (std::size_t n = 0; n < numbers.size(); ++n) {
        std::size_t nDigits = 0;
        unsigned nValue = 0;
        // The limit of four digits keeps nValue small, and a value above 255 is then refused.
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
    // The port comes as high and low byte: 19,137 gives 19 * 256 + 137 = 5001.
    const unsigned nPort = numbers[4] * 256 + numbers[5];
    if (nPort == 0)
        return std::nullopt;
    return static_cast<unsigned short>(nPort);
}

}  // namespace

// Tries EPSV first and falls back on PASV. A refusal is remembered in m_bEpsvRefused, so later
// transfers on this connection go straight to PASV.
unsigned short CFtpConnection::AskPassivePort()
{
    if (!m_bEpsvRefused) {
        const CFtpReply reply = m_control.Command("EPSV");
        if (reply.m_nCode == 229) {
            if (const auto nPort = ParseEpsvPort(reply.m_strText))
                return *nPort;
            // The server agreed to EPSV but its port cannot be read. This is no refusal, so PASV
            // is not tried and the connection is given up.
            m_control.MarkBroken();
            throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
        }
        m_bEpsvRefused = true;
    }
    // A PASV reply has room for a four-byte address only, so it cannot serve an IPv6 connection.
    if (m_control.Peer().Family() != AF_INET)
        throw CInternetException(ERROR_INTERNET_EXTENDED_ERROR, "The server offers no passive mode for IPv6.");
    const CFtpReply reply = m_control.Command("PASV");
    if (reply.m_nCode != 227)
        m_control.ThrowReply(reply);
    const auto nPort = ParsePasvPort(reply.m_strText);
    if (!nPort) {
        m_control.MarkBroken();
        throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
    }
    return *nPort;
}

// The data connection is made before the command goes out, because in passive mode the server is
// already listening. A refused command does not throw; it comes back with m_bAccepted false and
// the reply for the caller to judge.
CFtpConnection::CTransferStart CFtpConnection::ConnectPassive(const std::string& strCommand)
{
    // Only the port comes from the server's answer. The host stays that of the control connection,
    // so a PASV reply naming another machine cannot lead the transfer there.
    CSocketAddress address = m_control.Peer();
    address.SetPort(AskPassivePort());
    CTransferStart start;
    start.m_data = CSocket(m_control.Cancel(), m_control.Budget());
    start.m_data.Connect(address, m_control.Timeouts().m_dwConnect);
    start.m_reply = m_control.Command(strCommand);
    start.m_bAccepted = start.m_reply.Kind() == 1 || start.m_reply.Kind() == 2;
    return start;
}

// Listens first, then announces the address by EPRT or PORT, then sends the command and only then
// accepts. The listener must exist before its port can be announced, and the server connects only
// once it has the transfer command.
CFtpConnection::CTransferStart CFtpConnection::AcceptActive(const std::string& strCommand)
{
    CSocketAddress local = m_control.Local();
    // Port 0 lets the system choose a free port, which is why the announced one is read back from
    // the listener.
    local.SetPort(0);
    CSocket listener(m_control.Cancel(), m_control.Budget());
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
        // Any answer but success counts as a refusal and sends later transfers straight to PORT.
        m_bEprtRefused = !bAnnounced;
    }
    if (!bAnnounced) {
        if (bound.Family() != AF_INET)
            throw CInternetException(ERROR_INTERNET_EXTENDED_ERROR, "The server offers no active mode for IPv6.");
        // PORT wants six numbers separated by commas, with the port split into bytes: 5001 goes
        // out as 19,137. The dots replaced below are those of the IPv4 address.
        std::string strPort = "PORT " + strHost + "," + std::to_string(nPort >> 8) + "," + std::to_string(nPort & 0xFF);
        std::replace(strPort.begin(), strPort.end(), '.', ',');
        const CFtpReply reply = m_control.Command(strPort);
        if (reply.Kind() != 2)
            m_control.ThrowReply(reply);
    }
    CTransferStart start;
    start.m_reply = m_control.Command(strCommand);
    start.m_bAccepted = start.m_reply.Kind() == 1 || start.m_reply.Kind() == 2;
    // After a refusal the server will not connect, so accepting would only wait for the timeout.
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

// Starts TLS on a data connection that is already open and checks who answers. It relies on
// m_strFingerprint holding the fingerprint of the control connection's certificate.
void CFtpConnection::SecureData(CSocket& data)
{
    // The server takes the data connection for this session's only when the control
    // connection's TLS session is resumed on it; the certificate must be the same one.
    kv::inet::CTlsPeer peer;
    try {
        peer = data.StartTls(*m_pTlsContext, m_strHost, &m_control.Socket(), m_control.Timeouts().m_dwDataReceive);
    } catch (const CInternetException& e) {
        // Only a failed handshake is reworded, to tell it from one on the control connection; a
        // timeout or a cancel passes on unchanged.
        if (e.m_dwError != ERROR_INTERNET_SECURITY_CHANNEL_ERROR)
            throw;
        throw CInternetException(ERROR_INTERNET_SECURITY_CHANNEL_ERROR,
                                 std::string(e.what()) + " on the data connection");
    }
    if (peer.m_strFingerprint != m_strFingerprint) {
        CInternetException e(
            ERROR_INTERNET_SEC_INVALID_CERT,
            "The data connection showed another certificate than the server: " + peer.m_strFingerprint + ".");
        // Carries the certificate seen on the data connection, not the one that was expected.
        e.m_strFingerprint = peer.m_strFingerprint;
        throw e;
    }
}

// Opens the data connection in the chosen mode and secures it when protection is on.
// ERROR_INTERNET_EXTENDED_ERROR stands for a refusal by the server whose reply has been read, so
// the control connection stays in step and usable; after other failures it is marked broken.
CFtpConnection::CTransferStart CFtpConnection::StartTransfer(const std::string& strCommand)
{
    try {
        CTransferStart start = m_bPassive ? ConnectPassive(strCommand) : AcceptActive(strCommand);
        // TLS waits until the server has accepted the command; a refused transfer has nothing to
        // protect.
        if (m_bProtected && start.m_bAccepted && start.m_data.IsOpen())
            SecureData(start.m_data);
        return start;
    } catch (const CInternetException& e) {
        // A failure after the command went out leaves replies we will never read.
        if (e.m_dwError != ERROR_INTERNET_EXTENDED_ERROR)
            m_control.MarkBroken();
        throw;
    }
}
