// A file being downloaded from an FTP connection. Read answers what one receive brought (so a
// caller reports progress and notices a cancel between receives); at the end the server's final
// reply is checked, so a transfer that the server reports as failed is never taken for a
// complete file. The download is one stream of the low-speed rule and spends from the
// connection's operation budget.
#pragma once

#include "platform/inet/Socket.h"
#include "platform/inet/TransferLimits.h"
#include "platform/inet/WinInetDefs.h"

#include <string>

class CFtpConnection;

class CInternetFile {
    struct CKey {
        explicit CKey() = default;
    };

public:
    // Made by CFtpConnection::OpenFile only.
    CInternetFile(CKey, CFtpConnection* pConnection, kv::inet::CSocket data, std::string strFileName,
                  bool bFinalReplyRead);
    ~CInternetFile();
    CInternetFile(const CInternetFile&) = delete;
    CInternetFile& operator=(const CInternetFile&) = delete;

    // Bytes read (at least one, at most nCount), 0 at the end; throws CInternetException.
    UINT Read(void* lpBuf, UINT nCount);
    // Ends the transfer; before the end of the file this leaves the connection fit only for
    // closing.
    void Close();

    const std::string& GetFileName() const { return m_strFileName; }

private:
    friend class CFtpConnection;
    void FinishTransfer();
    // The connection is closing under the file.
    void Detach();

    CFtpConnection* m_pConnection;
    kv::inet::CSocket m_data;
    kv::inet::CLowSpeedGuard m_lowSpeed;
    std::string m_strFileName;
    bool m_bEnded = false;
    bool m_bFinalReplyRead;
};
