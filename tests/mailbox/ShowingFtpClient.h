// The FTP client as the session and the dialogs use it: every failure it answers is shown the
// way they show it, so that the tests see the same message boxes at the same moments.
#pragma once

#include "mailbox/FtpClient.h"
#include "ui/MailboxErrorBox.h"

namespace kv::test {

class CShowingFtpClient : public CFtpClient {
public:
    BOOL Connect(CNotifyWindow* pNotifyWindow, UINT nMessage) override
    {
        return Shown(CFtpClient::Connect(pNotifyWindow, nMessage));
    }
    BOOL FindFirst() override { return Shown(CFtpClient::FindFirst()); }
    BOOL Remove(const std::string& strName) override { return Shown(CFtpClient::Remove(strName)); }
    BOOL OpenFile() override { return Shown(CFtpClient::OpenFile()); }
    BOOL Read(LPVOID lpBuffer, DWORD dwCount, LPDWORD lpdwRead) override
    {
        return Shown(CFtpClient::Read(lpBuffer, dwCount, lpdwRead));
    }
    DWORD GetFileLength() override
    {
        const DWORD dwLength = CFtpClient::GetFileLength();
        if (dwLength == 0)
            kv::ui::ShowMailboxError(LastError());
        return dwLength;
    }
    BOOL ConnectStart() { return Shown(CFtpClient::ConnectStart()); }

private:
    BOOL Shown(BOOL bResult)
    {
        if (!bResult)
            kv::ui::ShowMailboxError(LastError());
        return bResult;
    }
};

}  // namespace kv::test
