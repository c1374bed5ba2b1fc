// The options of an open device, as SANE describes them: their descriptors (which stay at
// their addresses while the device is open) and their current values.
#pragma once

#include <sane/sane.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

enum EOption : int {
    kOptCount = 0,
    kOptSource,
    kOptMailbox,
    kOptDocument,
    kOptDelete,
    kOptMode,
    kOptResolution,
    kOptionCount
};

// The first entry of the document list: every listed document, in list order.
inline constexpr const char* kAllDocuments = "All documents";

class COptionSet {
public:
    explicit COptionSet(int nMaxMailbox);
    COptionSet(const COptionSet&) = delete;
    COptionSet& operator=(const COptionSet&) = delete;

    const SANE_Option_Descriptor* Descriptor(int nOption) const;

    int Mailbox() const { return m_nMailbox; }
    void SetMailbox(int nMailbox) { m_nMailbox = nMailbox; }
    bool IsMailboxInRange(int nMailbox) const
    {
        return nMailbox >= m_mailboxRange.min && nMailbox <= m_mailboxRange.max;
    }
    bool DeleteAfterTransfer() const { return m_bDelete; }
    void SetDeleteAfterTransfer(bool bDelete) { m_bDelete = bDelete; }

    // The document list: "All documents", then the names. The chosen one goes back to
    // "All documents".
    void SetDocuments(const std::vector<std::string>& astrNames);
    // Index into the list (0: all documents); -1 when strName is not in it.
    int FindDocument(const std::string& strName) const;
    const std::string& ChosenDocument() const { return m_astrDocuments[static_cast<std::size_t>(m_nDocument)]; }
    bool AllDocumentsChosen() const { return m_nDocument == 0; }
    void ChooseDocument(int nIndex) { m_nDocument = nIndex; }

    // The current page's description; without a page both options are inactive.
    void SetPage(const char* pszMode, int nResolution);
    void ClearPage();
    const char* Mode() const { return m_pszMode; }
    int Resolution() const { return m_nResolution; }

private:
    std::array<SANE_Option_Descriptor, kOptionCount> m_descriptors{};
    SANE_Range m_mailboxRange{};
    int m_nMailbox = 0;
    bool m_bDelete = true;
    std::vector<std::string> m_astrDocuments;
    int m_nDocument = 0;
    // The document list as SANE reads it. Earlier lists stay alive until the device closes,
    // for a frontend that still holds one before it reloads the options.
    std::deque<std::vector<std::string>> m_documentTexts;
    std::deque<std::vector<SANE_String_Const>> m_documentLists;
    const char* m_pszMode = nullptr;
    int m_nResolution = 0;
};
