// The control connection of an FTP session: commands out, replies in. Replies are read with
// bounded line lengths and line counts; anything longer or malformed ends the connection's use
// with ERROR_INTERNET_INTERNAL_ERROR. Each reply is one stream of the low-speed rule, and every
// wait of the connection and of its data connections spends from one operation budget.
#pragma once

#include "platform/inet/InternetTimeouts.h"
#include "platform/inet/Socket.h"
#include "platform/inet/TransferLimits.h"

#include <array>
#include <string>
#include <string_view>

namespace kv::inet {

struct CFtpReply {
    int m_nCode = 0;
    std::string m_strText;  // every line of the reply, joined by line feeds

    int Kind() const { return m_nCode / 100; }  // 1 preliminary ... 5 permanent failure
};

class CFtpControl {
public:
    static constexpr std::size_t kMaxLineLength = 2048;
    static constexpr std::size_t kMaxReplyLines = 256;

    CFtpControl(std::shared_ptr<const CCancelSignal> pCancel, const CInternetTimeouts& timeouts);

    // Tries the addresses in turn; the last failure is thrown.
    void Connect(const std::vector<CSocketAddress>& addresses);
    // A command line without its CR LF; a command holding CR, LF or NUL is never sent.
    void Send(std::string_view command);
    CFtpReply ReadReply();
    CFtpReply Command(std::string_view command);

    // A new operation (login, listing, download, removal) begins: its own overall allowance.
    void BeginOperation() { m_pBudget->Begin(); }
    const std::shared_ptr<COperationBudget>& Budget() const { return m_pBudget; }
    // The secret sent to the server, kept out of every reply text that becomes an error text.
    void SetSecret(std::string strSecret) { m_strSecret = std::move(strSecret); }
    // The reply's text without the secret.
    std::string ShownText(const CFtpReply& reply) const;
    // Throws the reply as ERROR_INTERNET_EXTENDED_ERROR with its shown text.
    [[noreturn]] void ThrowReply(const CFtpReply& reply) const;

    // After the server's go-ahead for AUTH TLS: the handshake, within the control time-out.
    // Anything the server sent after the go-ahead in the clear is refused.
    CTlsPeer StartTls(const CTlsContext& context, const std::string& strHost);
    bool IsSecure() const { return m_socket.IsSecure(); }
    const CSocket& Socket() const { return m_socket; }

    bool IsUsable() const { return m_socket.IsOpen() && !m_bBroken; }
    // After a failure that leaves the conversation out of step: only closing is left.
    void MarkBroken() { m_bBroken = true; }
    void Close() { m_socket.Close(); }
    CSocketAddress Peer() const { return m_socket.Peer(); }
    CSocketAddress Local() const { return m_socket.Local(); }
    const CInternetTimeouts& Timeouts() const { return m_timeouts; }
    const std::shared_ptr<const CCancelSignal>& Cancel() const { return m_pCancel; }

private:
    std::string ReadLine(CLowSpeedGuard& lowSpeed);

    std::shared_ptr<const CCancelSignal> m_pCancel;
    CInternetTimeouts m_timeouts;
    std::shared_ptr<COperationBudget> m_pBudget;
    CSocket m_socket;
    std::string m_strSecret;
    bool m_bBroken = false;
    std::array<char, 4096> m_buffer{};
    std::size_t m_nStart = 0;
    std::size_t m_nEnd = 0;
};

}  // namespace kv::inet
