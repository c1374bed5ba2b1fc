// The mailbox client: the documents of one scanner mailbox, reached over a network protocol.
// Holds the connection settings; the operations are the implementation's. An operation that
// fails answers FALSE (or 0) and leaves its reason in LastError for the caller to present.
#pragma once

#include "mailbox/MailboxError.h"
#include "platform/NotifyWindow.h"
#include "platform/WinTypes.h"
#include "platform/inet/FtpSecurity.h"

#include <string>

class CMailboxClient {
public:
    static constexpr DWORD kDefaultTimeout = 20000;
    static constexpr WORD kDefaultPort = 21;

    CMailboxClient() = default;
    virtual ~CMailboxClient();
    CMailboxClient(const CMailboxClient&) = delete;
    CMailboxClient& operator=(const CMailboxClient&) = delete;

    // Opens a connection. Without a notify window the call is a trial: TRUE or FALSE, and no
    // connection is kept. With one, TRUE as soon as the attempt runs; its outcome is posted as
    // nMessage with the first parameter 0 or the error number.
    virtual BOOL Connect(CNotifyWindow* pNotifyWindow, UINT nMessage) = 0;
    // Cancels an attempt still running and closes any connection.
    virtual BOOL Disconnect() = 0;

    // Listing of the mailbox's documents: FindFirst; while entries follow, FindStep and the
    // accessors of the entry reached; then always FindEnd.
    virtual BOOL FindFirst() = 0;
    virtual BOOL FindStep() = 0;
    virtual BOOL FindEnd() = 0;
    virtual BOOL IsDirectory() = 0;
    virtual std::string GetFileName() = 0;
    virtual std::string GetFileTimeText() = 0;
    virtual std::string GetFileSizeText() = 0;
    // TRUE when the last FindFirst answered FALSE because the listing failed (LastError says
    // why), FALSE when the mailbox simply holds no documents.
    virtual BOOL LastListingFailed() const { return FALSE; }

    virtual BOOL Remove(const std::string& strName) = 0;

    // Download of the current file: GetFileLength; OpenFile; Read until it yields no bytes;
    // then always CloseFile.
    virtual BOOL OpenFile() = 0;
    virtual BOOL Read(LPVOID lpBuffer, DWORD dwCount, LPDWORD lpdwRead) = 0;
    virtual BOOL CloseFile() = 0;
    virtual DWORD GetFileLength() = 0;

    // The protection of the connections of a client over FTP; other clients ignore it.
    virtual void SetFtpSecurity(const kv::inet::CFtpSecurityOptions& security) { (void)security; }

    // Thread-safe: ends the network wait of an operation that runs on another thread at once,
    // as its time-out would end it (the operation fails; its connection is closed). A client
    // without network waits ignores it. The next operation starts afresh.
    virtual void CancelWait() { }

    // Why the last of Connect, FindFirst, Remove, OpenFile, Read and GetFileLength failed; no
    // error when it succeeded (or failed without anything to tell, as a refused removal).
    // The other operations leave it as it is. After a notified Connect it holds the attempt's
    // failure once Disconnect has returned.
    const CMailboxError& LastError() const { return m_lastError; }

    // Settings held by the client.
    void SetServer(const std::string& strServer) { m_strServer = strServer; }
    const std::string& GetServer() const { return m_strServer; }
    void SetUserName(const std::string& strUserName) { m_strUserName = strUserName; }
    const std::string& GetUserName() const { return m_strUserName; }
    void SetPassword(const std::string& strPassword) { m_strPassword = strPassword; }
    const std::string& GetPassword() const { return m_strPassword; }
    // Milliseconds: every network time-out and the wait for a connection; 0 for no limit (a
    // transfer slower than the low-speed rule still fails).
    void SetTimeout(DWORD dwTimeout) { m_dwTimeout = dwTimeout; }
    DWORD GetTimeout() const { return m_dwTimeout; }
    void SetPort(WORD nPort) { m_nPort = nPort; }
    WORD GetPort() const { return m_nPort; }
    // The mailbox file that GetFileLength, OpenFile, Read and CloseFile work on.
    void SetCurrentFileName(const std::string& strFileName) { m_strFileName = strFileName; }
    const std::string& GetCurrentFileName() const { return m_strFileName; }

protected:
    void ClearError() { m_lastError = {}; }
    void SetError(CMailboxError error) { m_lastError = std::move(error); }

    std::string m_strServer;
    std::string m_strUserName;
    std::string m_strPassword;
    std::string m_strFileName;
    DWORD m_dwTimeout = kDefaultTimeout;
    WORD m_nPort = kDefaultPort;
    CNotifyWindow* m_pNotifyWindow = nullptr;
    UINT m_nNotifyMessage = 0;

private:
    CMailboxError m_lastError;
};
