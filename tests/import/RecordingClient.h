// A mailbox client without a network for the tests of the import run and the session: it
// lists the names it is given, records what it is asked to remove and what it is connected
// with, and refuses to remove the names it is told to keep.
#pragma once

#include "mailbox/MailboxClient.h"

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

class CRecordingClient : public CMailboxClient {
public:
    explicit CRecordingClient(std::vector<std::string> astrListed = {}) : m_astrListed(std::move(astrListed)) { }

    BOOL Connect(CNotifyWindow*, UINT) override
    {
        ++m_nConnects;
        return m_bConnects ? TRUE : FALSE;
    }
    BOOL Disconnect() override { return TRUE; }
    BOOL FindFirst() override
    {
        m_nListed = 0;
        return m_astrListed.empty() ? FALSE : TRUE;
    }
    BOOL FindStep() override
    {
        m_strFound = m_astrListed[m_nListed++];
        return m_nListed < m_astrListed.size() ? TRUE : FALSE;
    }
    BOOL FindEnd() override { return TRUE; }
    BOOL IsDirectory() override { return FALSE; }
    std::string GetFileName() override { return m_strFound; }
    std::string GetFileTimeText() override { return {}; }
    std::string GetFileSizeText() override { return {}; }
    BOOL Remove(const std::string& strName) override
    {
        m_astrRemoveAsked.push_back(strName);
        return m_kept.count(strName) != 0 ? FALSE : TRUE;
    }
    BOOL OpenFile() override { return FALSE; }
    BOOL Read(LPVOID, DWORD, LPDWORD pnRead) override
    {
        *pnRead = 0;
        return FALSE;
    }
    BOOL CloseFile() override { return TRUE; }
    DWORD GetFileLength() override { return 0; }

    // Names the server refuses to remove.
    std::set<std::string> m_kept;
    std::vector<std::string> m_astrRemoveAsked;
    bool m_bConnects = true;
    int m_nConnects = 0;

private:
    std::vector<std::string> m_astrListed;
    std::size_t m_nListed = 0;
    std::string m_strFound;
};

}  // namespace kv::test
