// A mailbox with a fixed listing of sample documents, for pictures of the mailbox window
// without a scanner. Nothing can be downloaded or removed.
#pragma once

#include "mailbox/MailboxClient.h"

#include <string>
#include <vector>

class CSampleMailbox final : public CMailboxClient {
public:
    struct Entry {
        std::string strName;
        std::string strTime;
        std::string strSize;
    };
    explicit CSampleMailbox(std::vector<Entry> entries) : m_entries(std::move(entries)) { }

    BOOL Connect(CNotifyWindow*, UINT) override { return TRUE; }
    BOOL Disconnect() override { return TRUE; }
    BOOL FindFirst() override;
    BOOL FindStep() override;
    BOOL FindEnd() override;
    BOOL IsDirectory() override { return FALSE; }
    std::string GetFileName() override;
    std::string GetFileTimeText() override;
    std::string GetFileSizeText() override;
    BOOL Remove(const std::string&) override { return FALSE; }
    BOOL OpenFile() override { return FALSE; }
    BOOL Read(LPVOID, DWORD, LPDWORD lpdwRead) override;
    BOOL CloseFile() override { return TRUE; }
    DWORD GetFileLength() override { return 0; }

private:
    const Entry* Current() const;

    std::vector<Entry> m_entries;
    int m_nCurrent = -1;
};
