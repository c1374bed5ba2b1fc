// One FTP connection: logged in, binary transfers, passive data connections (EPSV, then PASV)
// or, when not passive, active ones (EPRT, then PORT). The data connection always goes to the
// control connection's peer: the address in a PASV reply is not trusted.
#pragma once

#include "platform/inet/FtpControl.h"
#include "platform/inet/FtpListing.h"
#include "platform/inet/FtpSecurity.h"
#include "platform/inet/Tls.h"
#include "platform/inet/WinInetDefs.h"

#include <memory>
#include <string>
#include <vector>

class CInternetFile;

class CFtpConnection {
    struct CKey {
        explicit CKey() = default;
    };

public:
    // Bounds on what a server's listing may cost: longer lines and entries past the limits
    // are dropped; a listing longer than kMaxListingBytes in all fails.
    static constexpr std::size_t kMaxListingLine = 4096;
    static constexpr std::size_t kMaxListingEntries = 1000000;
    static constexpr std::size_t kMaxListingNameBytes = 64u * 1024 * 1024;
    static constexpr std::size_t kMaxListingBytes = 1024u * 1024 * 1024;

    // Made by CInternetSession::GetFtpConnection only.
    CFtpConnection(CKey, std::shared_ptr<const kv::inet::CCancelSignal> pCancel,
                   const kv::inet::CInternetTimeouts& timeouts, BOOL bPassive,
                   kv::inet::CFtpSecurityOptions security = {});
    ~CFtpConnection();
    CFtpConnection(const CFtpConnection&) = delete;
    CFtpConnection& operator=(const CFtpConnection&) = delete;

    // DELE; FALSE when the server refuses or the name holds a line break.
    BOOL Remove(LPCSTR pstrFileName);
    // RETR; throws CInternetException (ERROR_INTERNET_EXTENDED_ERROR with the server's reply
    // when it refuses). Only reading is offered. The file must be closed before the connection.
    std::unique_ptr<CInternetFile> OpenFile(LPCSTR pstrFileName, DWORD dwAccess = GENERIC_READ,
                                            DWORD dwFlags = FTP_TRANSFER_TYPE_BINARY, DWORD_PTR dwContext = 1);
    // QUIT when the conversation is still in step, then the connection is closed. Any open
    // file is cut off.
    void Close();

    // The entries of a directory (MLSD when the server offers it, else LIST) whose names match
    // the mask; the mask may start with a folder ("docs/*.tif"). Throws CInternetException: a
    // listing that the server refuses, ends with a failure reply, cuts off or that runs past
    // nMaxBytes fails as a whole, never as a shorter list.
    std::vector<kv::inet::CFtpFileEntry> ListFiles(const std::string& strMask,
                                                   std::size_t nMaxBytes = kMaxListingBytes);

    // The login and every data connection run over TLS.
    bool IsProtected() const { return m_bProtected; }
    // The SHA-256 fingerprint of the server's certificate ("AB:CD:..."); empty without TLS.
    const std::string& PeerFingerprint() const { return m_strFingerprint; }

private:
    friend class CInternetSession;
    friend class CInternetFile;

    void Open(const std::string& strServer, const std::string& strUser, const std::string& strPassword,
              INTERNET_PORT nPort);
    void Login(const std::string& strUser, const std::string& strPassword);
    void LearnFeatures();
    // AUTH TLS, the handshake, the certificate judged, PBSZ 0 and PROT P; without TLS where
    // the mode allows it.
    void Secure();
    void CheckTrust(const kv::inet::CTlsPeer& peer) const;
    void SecureData(kv::inet::CSocket& data);
    // Opens the data connection and sends the command; answers the data socket once the server
    // has accepted the command with a preliminary reply.
    struct CTransferStart {
        kv::inet::CSocket m_data;
        kv::inet::CFtpReply m_reply;
        bool m_bAccepted = false;  // the server answered 1xx (or at once 2xx)
    };
    CTransferStart StartTransfer(const std::string& strCommand);
    CTransferStart ConnectPassive(const std::string& strCommand);
    CTransferStart AcceptActive(const std::string& strCommand);
    void SetTransferType(char cType);
    unsigned short AskPassivePort();
    void EnsureIdle() const;
    void FileClosed(CInternetFile* pFile);

    kv::inet::CFtpControl m_control;
    BOOL m_bPassive;
    bool m_bEpsvRefused = false;
    bool m_bEprtRefused = false;
    bool m_bFeaturesKnown = false;
    bool m_bMachineListing = false;
    bool m_bAuthTlsOffered = false;
    kv::inet::CFtpSecurityOptions m_security;
    std::string m_strHost;
    std::unique_ptr<kv::inet::CTlsContext> m_pTlsContext;
    std::string m_strFingerprint;
    bool m_bProtected = false;
    char m_cType = 0;
    CInternetFile* m_pOpenFile = nullptr;
};
