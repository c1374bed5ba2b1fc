#include "platform/inet/FtpControl.h"

#include "platform/inet/InternetException.h"
#include "platform/inet/SecretMask.h"

#include <algorithm>
#include <cstring>

namespace kv::inet {

namespace {

bool IsReplyCode(std::string_view line)
{
    return line.size() >= 3 && line[0] >= '1' && line[0] <= '5' && line[1] >= '0' && line[1] <= '9' && line[2] >= '0' &&
        line[2] <= '9';
}

[[noreturn]] void ThrowMalformed()
{
    throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
}

// The overall limit follows the longest time-out; any unlimited one lifts it.
DWORD OverallTimeout(const CInternetTimeouts& t)
{
    const DWORD all[] = {t.m_dwConnect,  t.m_dwControlSend, t.m_dwControlReceive,
                         t.m_dwDataSend, t.m_dwDataReceive, t.m_dwListen};
    DWORD dwLongest = 0;
    for (const DWORD dw : all) {
        if (IsUnlimited(dw))
            return 0;
        dwLongest = std::max(dwLongest, dw);
    }
    return dwLongest;
}

}  // namespace

CFtpControl::CFtpControl(std::shared_ptr<const CCancelSignal> pCancel, const CInternetTimeouts& timeouts)
    : m_pCancel(std::move(pCancel)), m_timeouts(timeouts),
      m_pBudget(std::make_shared<COperationBudget>(OverallTimeout(timeouts))), m_socket(m_pCancel, m_pBudget)
{ }

std::string CFtpControl::ShownText(const CFtpReply& reply) const
{
    return MaskSecret(reply.m_strText, m_strSecret);
}

// Leaves m_bBroken alone: a refusal that was read to its end keeps commands and replies in step,
// so another command may follow.
void CFtpControl::ThrowReply(const CFtpReply& reply) const
{
    throw CInternetException(ERROR_INTERNET_EXTENDED_ERROR, ShownText(reply));
}

void CFtpControl::Connect(const std::vector<CSocketAddress>& addresses)
{
    // This is the error thrown when the address list is empty.
    DWORD dwLastError = ERROR_INTERNET_CANNOT_CONNECT;
    for (const CSocketAddress& address : addresses) {
        try {
            m_socket.Connect(address, m_timeouts.m_dwConnect);
            m_bBroken = false;
            // Bytes left over from an earlier connection must not be read as the new server's
            // greeting.
            m_nStart = m_nEnd = 0;
            return;
        } catch (const CInternetException& e) {
            // A cancellation ends the attempt at once; other failures move on to the next address.
            if (e.m_dwError == ERROR_INTERNET_OPERATION_CANCELLED)
                throw;
            dwLastError = e.m_dwError;
        }
    }
    throw CInternetException(dwLastError);
}

void CFtpControl::Send(std::string_view command)
{
    // The explicit length 3 makes the NUL part of the search set. The check runs before anything
    // is sent, so a refused command leaves the connection usable.
    if (command.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw CInternetException(ERROR_INVALID_PARAMETER, "The name contains a line break.");
    if (!IsUsable())
        throw CInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    std::string line(command);
    line += "\r\n";
    try {
        m_socket.SendAll(line.data(), line.size(), m_timeouts.m_dwControlSend);
    } catch (const CInternetException&) {
        // Part of the line may already be out, so the server's view of the conversation is
        // unknown.
        m_bBroken = true;
        throw;
    }
}

// Returns one line without its line end and leaves the rest buffered. With "220 Hi\r\n331 " in the
// buffer it returns "220 Hi" and sets m_nStart to 8, so the next call starts at "331 ".
std::string CFtpControl::ReadLine(CLowSpeedGuard& lowSpeed)
{
    std::string line;
    for (;;) {
        if (m_nStart == m_nEnd) {
            m_nStart = 0;
            m_nEnd = 0;
            const Clock::time_point before = Clock::now();
            m_nEnd = m_socket.ReceiveSome(m_buffer.data(), m_buffer.size(), lowSpeed.IdleLimit());
            lowSpeed.Account(m_nEnd, Clock::now() - before);
            if (m_nEnd == 0)  // the server closed the connection
                throw CInternetException(ERROR_INTERNET_CONNECTION_RESET);
        }
        const char* pBegin = m_buffer.data() + m_nStart;
        const char* pLf = static_cast<const char*>(std::memchr(pBegin, '\n', m_nEnd - m_nStart));
        const std::size_t nTake = pLf != nullptr ? static_cast<std::size_t>(pLf - pBegin) : m_nEnd - m_nStart;
        // Checked before appending, so a server that never sends a line feed cannot grow the line
        // past kMaxLineLength. A CR before the line feed counts towards the limit.
        if (line.size() + nTake > kMaxLineLength)
            ThrowMalformed();
        line.append(pBegin, nTake);
        m_nStart += nTake;
        if (pLf != nullptr) {
            ++m_nStart;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
    }
}

CFtpReply CFtpControl::ReadReply()
{
    if (!IsUsable())
        throw CInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    try {
        // A reply that trickles in is cut off like a silent one.
        CLowSpeedGuard lowSpeed(m_timeouts.m_dwControlReceive);
        CFtpReply reply;
        std::string line = ReadLine(lowSpeed);
        if (!IsReplyCode(line) || (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
            ThrowMalformed();
        reply.m_nCode = std::stoi(line.substr(0, 3));
        reply.m_strText = line;
        // A reply opened by "211-Features" runs on until "211 End" or a bare "211"; lines starting
        // with other codes are just text.
        if (line.size() > 3 && line[3] == '-') {
            // Multi-line reply: ends with a line that starts with the same code and a blank.
            const std::string strEnd = line.substr(0, 3) + ' ';
            // nLines counts the lines already read, the first included, so a reply of exactly 256
            // lines passes and a 257th is refused.
            for (std::size_t nLines = 1;; ++nLines) {
                if (nLines >= kMaxReplyLines)
                    ThrowMalformed();
                line = ReadLine(lowSpeed);
                reply.m_strText += '\n';
                reply.m_strText += line;
                if (line.compare(0, 4, strEnd) == 0 || line == strEnd.substr(0, 3))
                    break;
            }
        }
        return reply;
    } catch (const CInternetException&) {
        m_bBroken = true;
        throw;
    }
}

CTlsPeer CFtpControl::StartTls(const CTlsContext& context, const std::string& strHost)
{
    try {
        // Bytes still buffered here arrived unencrypted. Left in place, they would later be read
        // as replies from the protected connection.
        if (m_nStart != m_nEnd)
            throw CInternetException(ERROR_INTERNET_SECURITY_CHANNEL_ERROR,
                                     InternetErrorText(ERROR_INTERNET_SECURITY_CHANNEL_ERROR) +
                                         " (the server sent text in the clear before the handshake)");
        return m_socket.StartTls(context, strHost, nullptr, m_timeouts.m_dwControlReceive);
    } catch (const CInternetException&) {
        m_bBroken = true;
        throw;
    }
}

// Reads exactly one reply. After a preliminary 1xx answer the caller has to fetch the final one
// with ReadReply.
CFtpReply CFtpControl::Command(std::string_view command)
{
    Send(command);
    return ReadReply();
}

}  // namespace kv::inet
