/*
 * Streams one download from its data connection and keeps the control connection in step with it.
 * Read passes on bytes until the data ends, then FinishTransfer collects the server's verdict.
 * Closing earlier or failing marks the control connection broken.
 */
#include "platform/inet/InternetFile.h"

#include "platform/inet/FtpConnection.h"
#include "platform/inet/InternetException.h"

CInternetFile::CInternetFile(CKey, CFtpConnection* pConnection, kv::inet::CSocket data, std::string strFileName,
                             bool bFinalReplyRead)
    : m_pConnection(pConnection), m_data(std::move(data)),
      m_lowSpeed(pConnection->m_control.Timeouts().m_dwDataReceive), m_strFileName(std::move(strFileName)),
      m_bFinalReplyRead(bFinalReplyRead)
{ }

CInternetFile::~CInternetFile()
{
    Close();
}

UINT CInternetFile::Read(void* lpBuf, UINT nCount)
{
    if (m_pConnection == nullptr)
        throw CInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (m_bEnded || nCount == 0)
        return 0;
    try {
        const kv::inet::Clock::time_point before = kv::inet::Clock::now();
        const std::size_t nRead = m_data.ReceiveSome(lpBuf, nCount, m_lowSpeed.IdleLimit());
        // Only the time spent receiving counts, not what the caller does between reads.
        m_lowSpeed.Account(nRead, kv::inet::Clock::now() - before);
        if (nRead == 0)
            FinishTransfer();
        return static_cast<UINT>(nRead);
    } catch (const CInternetException&) {
        m_bEnded = true;
        m_data.Close();
        m_pConnection->m_control.MarkBroken();
        throw;
    }
}

void CInternetFile::FinishTransfer()
{
    m_data.Close();
    m_bEnded = true;
    if (m_bFinalReplyRead)
        return;
    // Set before reading, so a failure here cannot lead to a second wait for the same reply.
    m_bFinalReplyRead = true;
    const kv::inet::CFtpReply reply = m_pConnection->m_control.ReadReply();
    if (reply.Kind() != 2)
        m_pConnection->m_control.ThrowReply(reply);
}

void CInternetFile::Close()
{
    if (m_pConnection == nullptr)
        return;
    if (!m_bEnded) {
        // Cut off before the end: the server's replies to this transfer stay unread.
        m_data.Close();
        m_pConnection->m_control.MarkBroken();
        m_bEnded = true;
    }
    // Needs the pointer, so it is cleared afterwards; a second Close then does nothing.
    m_pConnection->FileClosed(this);
    m_pConnection = nullptr;
}

// Unlike Close, this does not call back into the connection, which is itself closing.
void CInternetFile::Detach()
{
    m_data.Close();
    m_bEnded = true;
    m_pConnection = nullptr;
}
