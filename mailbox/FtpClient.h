// The mailbox client over FTP. Every operation opens a connection of its own and closes it when
// done (a listing or a download at its end call); connections are made on a connect thread,
// waited for at most the time-out, or posted to a notify window. Failures are left in
// LastError; the client shows nothing.
#pragma once

#include "mailbox/MailboxClient.h"
#include "platform/inet/FtpConnection.h"
#include "platform/inet/FtpFileFind.h"
#include "platform/inet/InternetException.h"
#include "platform/inet/InternetFile.h"
#include "platform/inet/InternetSession.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class CFtpClient : public CMailboxClient {
public:
    CFtpClient();
    ~CFtpClient() override;

    BOOL Connect(CNotifyWindow* pNotifyWindow, UINT nMessage) override;
    BOOL Disconnect() override;
    BOOL FindFirst() override;
    BOOL FindStep() override;
    BOOL FindEnd() override;
    BOOL IsDirectory() override;
    std::string GetFileName() override;
    std::string GetFileTimeText() override;
    std::string GetFileSizeText() override;
    BOOL Remove(const std::string& strName) override;
    BOOL OpenFile() override;
    BOOL Read(LPVOID lpBuffer, DWORD dwCount, LPDWORD lpdwRead) override;
    BOOL CloseFile() override;
    DWORD GetFileLength() override;

    BOOL LastListingFailed() const override { return m_bListingFailed; }
    void CancelWait() override;

    // A download must come to exactly the size its listing gave; this far past it the client
    // stops reading (a server that keeps streaming must not fill the disk).
    static constexpr ULONGLONG kDownloadSlack = 64 * 1024;

    BOOL ConnectStart();
    BOOL ConnectEnd();
    // The error of an Internet failure (no error for the number 0), with its log line.
    static CMailboxError FtpError(const CInternetException& e);

    // "010.000.000.005" becomes "10.0.0.5"; anything else stays as it is.
    static std::string ServerText(const std::string& strServer);

    // The protection of every connection the client opens (Off unless set).
    void SetFtpSecurity(const kv::inet::CFtpSecurityOptions& security) override { m_security = security; }
    const kv::inet::CFtpSecurityOptions& GetFtpSecurity() const { return m_security; }
    // The SHA-256 fingerprint of the certificate the server showed at the last connection
    // attempt ("AB:CD:..."), also when it was refused; empty without TLS.
    std::string PeerFingerprint() const;

    bool IsConnected() const { return m_pConnection != nullptr; }
    bool HasSession() const { return m_pSession != nullptr; }
    bool HasConnectThread() const { return m_connectThread.joinable(); }

private:
    // The text a failure came with, read as into 1024 characters; empty when it has none.
    static std::string OwnText(const CInternetException& e);
    void RunConnectThread();
    void StartConnectThread();
    // Waits up to dwTimeout milliseconds (INFINITE: no limit); true when the thread ended.
    bool WaitConnectThread(DWORD dwTimeout);
    void JoinConnectThread();
    // Replaces the Internet session under m_mutexSession, so that CancelWait never closes one
    // that is going away.
    void SetSession(std::unique_ptr<CInternetSession> pSession);

    std::unique_ptr<CInternetSession> m_pSession;
    std::unique_ptr<CFtpConnection> m_pConnection;
    std::unique_ptr<CInternetFile> m_pFile;
    std::unique_ptr<CFtpFileFind> m_pFinder;
    std::thread m_connectThread;
    std::mutex m_mutexThread;
    std::condition_variable m_cvThreadEnded;
    bool m_bThreadEnded = false;
    // CancelWait was called since the current connection attempt began (guarded by m_mutexThread).
    bool m_bWaitCancelled = false;
    // Guards m_pSession's replacement against CancelWait on another thread.
    std::mutex m_mutexSession;
    // The connect thread's failure, taken over as LastError once the thread is joined.
    std::unique_ptr<CInternetException> m_pEx;
    bool m_bListingFailed = false;
    kv::inet::CFtpSecurityOptions m_security;
    mutable std::mutex m_mutexFingerprint;
    std::string m_strPeerFingerprint;  // guarded by m_mutexFingerprint
    // The size that GetFileLength's listing gave for m_strListedName.
    std::string m_strListedName;
    std::optional<ULONGLONG> m_nListedSize;
    // The download in progress: the size it must reach, and what came so far.
    std::optional<ULONGLONG> m_nExpectedSize;
    ULONGLONG m_nReceived = 0;
    bool m_bDownloadRefused = false;
};
