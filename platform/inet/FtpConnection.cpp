#include "platform/inet/FtpConnection.h"

#include "platform/inet/InternetException.h"
#include "platform/inet/InternetFile.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

using kv::inet::CFtpFileEntry;
using kv::inet::CFtpReply;
using kv::inet::CSocket;
using kv::inet::CSocketAddress;

namespace {

// "AUTH TLS", "AUTH TLS;SSL", "auth ssl tls": the AUTH feature naming TLS.
bool OffersAuthTls(std::string_view line)
{
    const auto upper = [](std::string_view text) {
        std::string strUpper(text);
        for (char& c : strUpper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return strUpper;
    };
    const std::string strLine = upper(line);
    if (strLine.compare(0, 5, "AUTH ") != 0)
        return false;
    // Compares whole words after "AUTH ", so "TLS-C" doesn't count as TLS. In "AUTH TLS;SSL" the
    // first word runs from 5 to 8 and matches.
    std::size_t nStart = 5;
    while (nStart < strLine.size()) {
        std::size_t nEnd = strLine.find_first_of(" ;,", nStart);
        if (nEnd == std::string::npos)
            nEnd = strLine.size();
        if (strLine.compare(nStart, nEnd - nStart, "TLS") == 0)
            return true;
        nStart = nEnd + 1;
    }
    return false;
}

}  // namespace

CFtpConnection::CFtpConnection(CKey, std::shared_ptr<const kv::inet::CCancelSignal> pCancel,
                               const kv::inet::CInternetTimeouts& timeouts, BOOL bPassive,
                               kv::inet::CFtpSecurityOptions security)
    : m_control(std::move(pCancel), timeouts), m_bPassive(bPassive), m_security(std::move(security))
{ }

CFtpConnection::~CFtpConnection()
{
    Close();
}

void CFtpConnection::Open(const std::string& strServer, const std::string& strUser, const std::string& strPassword,
                          INTERNET_PORT nPort)
{
    // Checked first so that a cancelled session doesn't start to resolve or connect.
    if (m_control.Cancel()->IsRaised())
        throw CInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
    m_control.BeginOperation();
    m_strHost = strServer;
    const std::vector<CSocketAddress> addresses = kv::inet::ResolveHost(strServer, nPort);
    m_control.Connect(addresses);
    try {
        CFtpReply greeting = m_control.ReadReply();
        // Replies of the 1xx group are preliminary, such as 120 for a delayed service; the real
        // greeting follows them.
        while (greeting.Kind() == 1)
            greeting = m_control.ReadReply();
        if (greeting.Kind() != 2)
            m_control.ThrowReply(greeting);
        if (m_security.m_eMode != kv::inet::EFtpSecurity::Off)
            Secure();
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
    // Code 530 is the standard "not logged in" and becomes a password error; other refusals carry
    // the server's text through ShownText.
    const auto refuse = [&](const CFtpReply& reply) {
        if (reply.m_nCode == 530)
            throw CInternetException(ERROR_INTERNET_INCORRECT_PASSWORD);
        throw CInternetException(ERROR_INTERNET_EXTENDED_ERROR, m_control.ShownText(reply));
    };
    // The server may quote what it was sent: from here on, no reply text carries the password.
    m_control.SetSecret(strPassword);
    const CFtpReply user = m_control.Command("USER " + (strUser.empty() ? std::string("anonymous") : strUser));
    // Some servers accept the user name alone, and then no password is sent.
    if (user.Kind() == 2)
        return;
    // A 3xx reply asks for the password, but 332 asks for an account, which this class can't
    // supply.
    if (user.Kind() != 3 || user.m_nCode == 332)
        refuse(user);
    try {
        const CFtpReply pass = m_control.Command("PASS " + strPassword);
        if (pass.Kind() != 2)
            refuse(pass);
    } catch (const CInternetException& e) {
        // The invalid-parameter code here stems from the PASS command, so callers see a wrong
        // password. Refusals thrown just above pass through unchanged.
        if (e.m_dwError == static_cast<DWORD>(ERROR_INVALID_PARAMETER))
            throw CInternetException(ERROR_INTERNET_INCORRECT_PASSWORD);
        throw;
    }
}

// When TLS is required, AUTH is sent without asking for features, and a refusal throws. When TLS
// is used only if offered, a server that doesn't list it or refuses AUTH leaves the session in
// plain text. Once the server has agreed, any later failure throws; there is no way back to plain
// text.
void CFtpConnection::Secure()
{
    using kv::inet::EFtpSecurity;
    if (m_security.m_eMode == EFtpSecurity::WhenOffered) {
        LearnFeatures();
        // Asked again once logged in: a server may list other features then.
        m_bFeaturesKnown = false;
        m_bMachineListing = false;
        if (!m_bAuthTlsOffered)
            return;
    }
    const CFtpReply auth = m_control.Command("AUTH TLS");
    // 234 is the reply after which the TLS handshake starts; other codes, even successful ones,
    // don't begin it.
    if (auth.m_nCode != 234) {
        if (m_security.m_eMode == EFtpSecurity::Required)
            throw CInternetException(ERROR_FTP_TLS_NOT_OFFERED);
        return;
    }
    m_pTlsContext = std::make_unique<kv::inet::CTlsContext>();
    const kv::inet::CTlsPeer peer = m_control.StartTls(*m_pTlsContext, m_strHost);
    // Stored before the check, so the fingerprint is known even when CheckTrust refuses the
    // certificate.
    m_strFingerprint = peer.m_strFingerprint;
    CheckTrust(peer);
    // The FTP TLS standard wants PBSZ before PROT, and 0 is the size for TLS. PROT P then asks for
    // encrypted data connections.
    const CFtpReply pbsz = m_control.Command("PBSZ 0");
    if (pbsz.Kind() != 2)
        m_control.ThrowReply(pbsz);
    const CFtpReply prot = m_control.Command("PROT P");
    if (prot.Kind() != 2)
        m_control.ThrowReply(prot);
    // Set only after the server has accepted both commands.
    m_bProtected = true;
}

void CFtpConnection::CheckTrust(const kv::inet::CTlsPeer& peer) const
{
    const auto refuse = [&](DWORD dwError, const std::string& strText, const std::string& strPinned = {}) {
        CInternetException e(dwError, strText);
        e.m_strFingerprint = peer.m_strFingerprint;
        e.m_strPinned = strPinned;
        throw e;
    };
    if (peer.m_strFingerprint.empty())
        refuse(ERROR_INTERNET_SECURITY_CHANNEL_ERROR,
               InternetErrorText(ERROR_INTERNET_SECURITY_CHANNEL_ERROR) + " (the server showed no certificate)");
    if (!m_security.m_strPin.empty()) {
        const std::string strPin = kv::inet::NormalFingerprint(m_security.m_strPin);
        if (strPin != peer.m_strFingerprint)
            refuse(ERROR_INTERNET_SEC_INVALID_CERT,
                   "The server's certificate has changed. Expected SHA-256 fingerprint: " +
                       (strPin.empty() ? m_security.m_strPin : strPin) +
                       ". The server showed: " + peer.m_strFingerprint + ".",
                   strPin.empty() ? m_security.m_strPin : strPin);
        return;
    }
    if (m_security.m_bAcceptVerified && peer.m_bVerified)
        return;
    refuse(ERROR_INTERNET_INVALID_CA,
           "The server's certificate is not trusted. Its SHA-256 fingerprint is " + peer.m_strFingerprint + ".");
}

// Sends TYPE only when the type changes. m_cType is updated after the server agrees, so a refusal
// leaves the last accepted type on record.
void CFtpConnection::SetTransferType(char cType)
{
    if (m_cType == cType)
        return;
    const CFtpReply reply = m_control.Command(std::string("TYPE ") + cType);
    if (reply.Kind() != 2)
        m_control.ThrowReply(reply);
    m_cType = cType;
}

// Cancellation is tested first, so a cancelled session reports that and not a busy or unusable
// connection.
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
    // Set even if the server refuses FEAT, so it isn't asked again. An exception from Command
    // skips this line and leaves the question open.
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
        // Drops lines without the leading blank, such as the opening and closing lines of the
        // reply.
        if (line.empty() || line[0] != ' ')
            continue;
        line.remove_prefix(1);
        if (OffersAuthTls(line))
            m_bAuthTlsOffered = true;
        // Accepts "MLST" alone or followed by a blank, as in "MLST size*;", but not a longer word
        // that starts with it.
        if (line.size() >= 4 && (line.compare(0, 4, "MLST") == 0 || line.compare(0, 4, "mlst") == 0) &&
            (line.size() == 4 || line[4] == ' '))
            m_bMachineListing = true;
    }
}

// FALSE covers a refusal by the server as well as a busy, cancelled or failed connection; the
// caller can't tell them apart.
BOOL CFtpConnection::Remove(LPCSTR pstrFileName)
{
    try {
        EnsureIdle();
        m_control.BeginOperation();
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
    // The download's allowance lasts until its file ends.
    m_control.BeginOperation();
    // ASCII applies only when its flag is set without the binary one; both flags or neither give
    // binary.
    SetTransferType((dwFlags & FTP_TRANSFER_TYPE_ASCII) != 0 && (dwFlags & FTP_TRANSFER_TYPE_BINARY) == 0 ? 'A' : 'I');
    CTransferStart start = StartTransfer("RETR " + strName);
    if (!start.m_bAccepted)
        m_control.ThrowReply(start.m_reply);
    // The last argument is true when the reply to RETR was already a 2xx one.
    auto pFile = std::make_unique<CInternetFile>(CInternetFile::CKey{}, this, std::move(start.m_data), strName,
                                                 start.m_reply.Kind() == 2);
    // The caller owns the file and this pointer only observes it. It is set after the transfer was
    // accepted, so a refused one leaves the connection idle.
    m_pOpenFile = pFile.get();
    return pFile;
}

void CFtpConnection::FileClosed(CInternetFile* pFile)
{
    // A file other than the current one must not clear the mark.
    if (m_pOpenFile == pFile)
        m_pOpenFile = nullptr;
}

void CFtpConnection::Close()
{
    // Cutting off a running transfer leaves the control connection in the middle of an exchange,
    // so it is marked broken and gets no QUIT.
    if (m_pOpenFile != nullptr) {
        m_pOpenFile->Detach();
        m_pOpenFile = nullptr;
        m_control.MarkBroken();
    }
    if (m_control.IsUsable() && !m_control.Cancel()->IsRaised()) {
        // The destructor comes through here too, so a failing QUIT must not throw out of this
        // method.
        try {
            m_control.BeginOperation();
            m_control.Command("QUIT");
        } catch (const CInternetException&) {
            // Closing anyway.
        }
    }
    m_control.Close();
}
