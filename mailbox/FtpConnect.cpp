// Connecting and disconnecting: the connect thread, the time-out wait and the errors of FTP
// failures.
#include "log/DebugLog.h"
#include "log/DebugLogState.h"
#include "mailbox/CertificateError.h"
#include "mailbox/FtpClient.h"
#include "resources/ResourceIds.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>

namespace {

// A time-out of this many milliseconds or more is a wait without limit.
constexpr DWORD kInfinite = 0xFFFFFFFF;

// One "%d" of a scan: blanks, an optional sign, at least one digit; none when out of range.
std::optional<int> ScanDecimal(const std::string& strText, std::size_t& nAt)
{
    // The cast matters: isspace and isdigit are undefined for negative values, and a char above
    // 127 can be one.
    while (nAt < strText.size() && std::isspace(static_cast<unsigned char>(strText[nAt])))
        ++nAt;
    bool bNegative = false;
    if (nAt < strText.size() && (strText[nAt] == '+' || strText[nAt] == '-'))
        bNegative = strText[nAt++] == '-';
    long long nValue = 0;
    std::size_t nDigits = 0;
    // On success nAt is left just behind the last digit, which is where ScanDottedQuad looks for
    // the next dot.
    for (; nAt < strText.size() && std::isdigit(static_cast<unsigned char>(strText[nAt])); ++nAt, ++nDigits) {
        // The limit is one more than the largest int, so that "-2147483648" gets through; the same
        // digits without the minus are turned away after the sign is applied. Testing at each
        // digit also keeps nValue far from overflowing, however long the text is.
        nValue = nValue * 10 + (strText[nAt] - '0');
        if (nValue > 2147483648LL)
            return std::nullopt;
    }
    if (nDigits == 0)
        return std::nullopt;
    nValue = bNegative ? -nValue : nValue;
    if (nValue > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(nValue);
}

// The scan "%d.%d.%d.%d": true when it fills all four numbers (what follows is ignored).
bool ScanDottedQuad(const std::string& strText, int (&nParts)[4])
{
    std::size_t nAt = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            // The dot must follow the digits directly, while blanks before a number are skipped:
            // "10. 0.0.1" fills all four parts, "10 .0.0.1" does not.
            if (nAt >= strText.size() || strText[nAt] != '.')
                return false;
            ++nAt;
        }
        const auto nValue = ScanDecimal(strText, nAt);
        if (!nValue)
            return false;
        nParts[i] = *nValue;
    }
    return true;
}

}  // namespace

CFtpClient::CFtpClient() = default;

CFtpClient::~CFtpClient()
{
    // An attempt still running is cancelled and waited for before anything it uses goes away.
    if (m_connectThread.joinable()) {
        // Closing the session is what cancels the attempt; a join alone would wait until the
        // attempt ended by itself.
        if (m_pSession)
            m_pSession->Close();
        JoinConnectThread();
    }
    // Closed from the inside out: the finder keeps a plain pointer to the connection, and the
    // connection was made by the session.
    if (m_pFinder) {
        m_pFinder->Close();
        m_pFinder.reset();
    }
    if (m_pFile) {
        m_pFile->Close();
        m_pFile.reset();
    }
    if (m_pConnection) {
        m_pConnection->Close();
        m_pConnection.reset();
    }
    if (m_pSession) {
        m_pSession->Close();
        m_pSession.reset();
    }
}

std::string CFtpClient::ServerText(const std::string& strServer)
{
    int nParts[4];
    if (!ScanDottedQuad(strServer, nParts))
        return strServer;
    // The longest result fits: four numbers of at most 11 characters, three dots and the
    // terminator make 48.
    char szText[64];
    std::snprintf(szText, sizeof szText, "%d.%d.%d.%d", nParts[0], nParts[1], nParts[2], nParts[3]);
    return szText;
}

BOOL CFtpClient::Connect(CNotifyWindow* pNotifyWindow, UINT nMessage)
{
    ClearError();
    m_pNotifyWindow = pNotifyWindow;
    m_nNotifyMessage = nMessage;
    const BOOL bResult = ConnectStart();
    if (pNotifyWindow == nullptr)
        ConnectEnd();
    return bResult;
}

BOOL CFtpClient::Disconnect()
{
    if (m_connectThread.joinable()) {
        // The join comes before ConnectEnd because the thread still uses m_pSession and may be
        // assigning m_pConnection. The window is forgotten last, since the thread and
        // JoinConnectThread both look at it.
        if (m_pSession)
            m_pSession->Close();
        JoinConnectThread();
    }
    const BOOL bResult = ConnectEnd();
    m_pNotifyWindow = nullptr;
    m_nNotifyMessage = 0;
    return bResult;
}

BOOL CFtpClient::ConnectStart()
{
    DebugLogVerbose("[FTP] ConnectStart().");
    // A thread left from a notified attempt must end before its session goes.
    if (m_connectThread.joinable()) {
        if (m_pSession)
            m_pSession->Close();
        JoinConnectThread();
    }
    ClearError();
    if (m_pConnection) {
        m_pConnection->Close();
        m_pConnection.reset();
    }
    SetSession(nullptr);
    {
        std::lock_guard lock(m_mutexThread);
        m_bWaitCancelled = false;
    }
    SetSession(std::make_unique<CInternetSession>(nullptr, 0, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr,
                                                  INTERNET_FLAG_DONT_CACHE));
    for (const DWORD dwOption : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_CONTROL_SEND_TIMEOUT,
                                 INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_SEND_TIMEOUT,
                                 INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, INTERNET_OPTION_LISTEN_TIMEOUT})
        m_pSession->SetOption(dwOption, m_dwTimeout);
    m_pSession->SetFtpSecurity(m_security);
    {
        std::lock_guard lock(m_mutexFingerprint);
        m_strPeerFingerprint.clear();
    }
    if (kv::log::DebugLogState().Mode() != 0) {
        for (DWORD dwOption = 1; dwOption <= 13; ++dwOption) {
            DWORD dwValue = 0;
            m_pSession->QueryOption(dwOption, dwValue);
            DebugLogVerbose("[FTP] QueryOption(dwOption=%d) dwValue=%d.", static_cast<int>(dwOption),
                            static_cast<int>(dwValue));
        }
    }

    try {
        StartConnectThread();
    } catch (const std::system_error&) {
        ConnectEnd();
        SetError(kv::mailbox::TableError(EMailboxCondition::ConnectFailed, IDS_FTP_CONNECT_FAILED, {m_strServer}));
        return FALSE;
    }
    if (m_pNotifyWindow != nullptr)
        return TRUE;

    // A time-out of 0 is no limit here too; the connection's own limits still end a server
    // that trickles or falls silent.
    if (!WaitConnectThread(m_dwTimeout == 0 ? kInfinite : m_dwTimeout)) {
        DebugLogVerbose("[FTP] ConnectStart() timeout!!");
        m_pSession->Close();
        JoinConnectThread();
        ConnectEnd();
        // Whatever the cancelled attempt failed with (cancelled, or its own time-out racing the
        // wait) is not reported again.
        SetError(kv::mailbox::TableError(EMailboxCondition::ConnectFailed, IDS_FTP_CONNECT_FAILED, {m_strServer}));
        return FALSE;
    }
    JoinConnectThread();  // takes over the thread's failure, if any

    if (!m_pConnection)
        return FALSE;
    DebugLogVerbose("[FTP] ConnectStart() success.");
    return TRUE;
}

BOOL CFtpClient::ConnectEnd()
{
    DebugLogVerbose("[FTP] ConnectEnd().");
    if (m_pConnection) {
        if (m_pFile) {  // a download left open ends with its connection
            m_pFile->Close();
            m_pFile.reset();
        }
        m_pConnection->Close();
        m_pConnection.reset();
    }
    if (m_pSession) {
        m_pSession->Close();
        SetSession(nullptr);
    }
    return TRUE;
}

void CFtpClient::SetSession(std::unique_ptr<CInternetSession> pSession)
{
    std::lock_guard lock(m_mutexSession);
    m_pSession = std::move(pSession);
}

void CFtpClient::CancelWait()
{
    {
        std::lock_guard lock(m_mutexThread);
        m_bWaitCancelled = true;
        m_cvThreadEnded.notify_all();
    }
    // Every socket of the session watches its cancel signal: a listing, a removal or a read
    // waiting for the server fails at once.
    std::lock_guard lock(m_mutexSession);
    if (m_pSession)
        m_pSession->Close();
}

void CFtpClient::StartConnectThread()
{
    {
        // Cleared before the thread starts; otherwise a wait could see the flag of the previous
        // attempt and return at once.
        std::lock_guard lock(m_mutexThread);
        m_bThreadEnded = false;
    }
    m_connectThread = std::thread([this] {
        RunConnectThread();
        std::lock_guard lock(m_mutexThread);
        m_bThreadEnded = true;
        m_cvThreadEnded.notify_all();
    });
}

bool CFtpClient::WaitConnectThread(DWORD dwTimeout)
{
    // A cancelled wait ends as one that timed out.
    std::unique_lock lock(m_mutexThread);
    const auto ended = [this] { return m_bThreadEnded || m_bWaitCancelled; };
    if (dwTimeout == kInfinite)
        m_cvThreadEnded.wait(lock, ended);
    else
        m_cvThreadEnded.wait_for(lock, std::chrono::milliseconds(dwTimeout), ended);
    return m_bThreadEnded && !m_bWaitCancelled;
}

void CFtpClient::JoinConnectThread()
{
    if (!m_connectThread.joinable())
        return;
    // The thread shows nothing and waits for nobody, so a plain join cannot wait for ever.
    m_connectThread.join();
    // The thread's failure becomes the caller's error only now, on the caller's thread.
    if (m_pEx) {
        SetError(FtpError(*m_pEx));
        m_pEx.reset();
    }
}

void CFtpClient::RunConnectThread()
{
    if (!m_pSession) {
        DebugLogVerbose("[FTP] CInternetSession already deleted.");
    } else {
        int nParts[4];
        if (ScanDottedQuad(m_strServer, nParts))
            DebugLogVerbose("Server Name is made by sprintf() (m_strServer=%s).", m_strServer.c_str());
        else
            DebugLogVerbose("Server Name is just m_strServer.");
        const std::string strServer = ServerText(m_strServer);
        DebugLogVerbose("[FTP] GetFtpConnection(%s, %s, %s).", strServer.c_str(), m_strUserName.c_str(), "********");
        try {
            m_pConnection = m_pSession->GetFtpConnection(strServer.c_str(), m_strUserName.c_str(),
                                                         m_strPassword.c_str(), m_nPort, TRUE);
            DebugLogVerbose("[FTP] GetFtpConnection() success.");
            if (m_pConnection->IsProtected()) {
                DebugLogVerbose("[FTP] TLS, certificate SHA-256 %s.", m_pConnection->PeerFingerprint().c_str());
                std::lock_guard lock(m_mutexFingerprint);
                m_strPeerFingerprint = m_pConnection->PeerFingerprint();
            }
        } catch (const CInternetException& e) {
            DebugLogVerbose("[FTP] GetFtpConnection() fail.");
            const DWORD dwError = e.m_dwError;
            if (!e.m_strFingerprint.empty()) {
                std::lock_guard lock(m_mutexFingerprint);
                m_strPeerFingerprint = e.m_strFingerprint;
            }
            // The failure is kept for the caller, who takes it over once the thread has ended.
            if (dwError != ERROR_INTERNET_OPERATION_CANCELLED && !m_pSession->IsClosed()) {
                m_pEx = std::make_unique<CInternetException>(e);
                DebugLogVerbose("m_pEx = new CInternetException(%d).", static_cast<int>(dwError));
            }
            m_pConnection.reset();
            if (m_pNotifyWindow != nullptr) {
                m_pNotifyWindow->PostMessage(m_nNotifyMessage, dwError, 0);
                DebugLogVerbose("PostMessage(%d).", static_cast<int>(dwError));
            }
            return;
        }
    }
    if (m_pNotifyWindow != nullptr) {
        m_pNotifyWindow->PostMessage(m_nNotifyMessage, 0, 0);
        DebugLogVerbose("PostMessage(0).");
    }
}

std::string CFtpClient::PeerFingerprint() const
{
    // Locked and returned as a copy, because the connect thread may be writing the text while
    // another thread asks for it.
    std::lock_guard lock(m_mutexFingerprint);
    return m_strPeerFingerprint;
}

std::string CFtpClient::OwnText(const CInternetException& e)
{
    if (e.OwnText().empty())
        return {};
    char szError[1024];
    return e.GetErrorMessage(szError, sizeof szError) ? std::string(szError) : std::string();
}

CMailboxError CFtpClient::FtpError(const CInternetException& e)
{
    const DWORD dwError = e.m_dwError;
    if (dwError == 0) {
        DebugLogVerbose("[FTP] ReportFtpError() m_dwError=%d is no Error.", static_cast<int>(dwError));
        return {};
    }
    DebugLogVerbose("[FTP] ReportFtpError() m_dwError=%d.", static_cast<int>(dwError));
    if (CMailboxError certificate = kv::mailbox::CertificateError(e))
        return certificate;
    return kv::mailbox::InternetError(dwError, OwnText(e));
}
