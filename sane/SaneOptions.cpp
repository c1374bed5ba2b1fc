/*
 * Builds the option descriptors that a SANE frontend sees and keeps them in step with the mailbox
 * listing and the current page. The constructor fills in what stays fixed, then lets ClearPage and
 * SetDocuments supply the rest. Later calls of SetDocuments, SetPage and ClearPage change the
 * descriptors in place, so a pointer got from Descriptor shows the new state at once. Values are
 * stored unchecked: a caller tests a mailbox with IsMailboxInRange and looks up a name with
 * FindDocument before setting either.
 */
#include "sane/SaneOptions.h"

#include <sane/saneopts.h>

#include <algorithm>

namespace {

constexpr SANE_String_Const kSources[] = {"Mailbox", nullptr};
constexpr SANE_String_Const kModes[] = {SANE_VALUE_SCAN_MODE_LINEART, SANE_VALUE_SCAN_MODE_GRAY,
                                        SANE_VALUE_SCAN_MODE_COLOR, nullptr};
// Detect without select lets a frontend read the value but not set it.
constexpr SANE_Int kReadOnly = SANE_CAP_SOFT_DETECT;
constexpr SANE_Int kSettable = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
// Lists that grow past this many generations keep only the newest (a frontend reloads the
// options when told; a very old list is no longer in anybody's hands).
constexpr std::size_t kMaxListGenerations = 64;

// A SANE string option's size counts the terminating NUL, so "Mailbox" with its 7 characters gives
// 8. The list must end in a null pointer, which stops the loop.
SANE_Int LongestOf(const SANE_String_Const* apszList)
{
    std::size_t nLongest = 0;
    for (; *apszList != nullptr; ++apszList)
        nLongest = std::max(nLongest, std::string(*apszList).size());
    return static_cast<SANE_Int>(nLongest + 1);
}

}  // namespace

COptionSet::COptionSet(int nMaxMailbox)
{
    // The upper end is at least 1, so a maximum of 0 still gives the range 0 to 1.
    m_mailboxRange = SANE_Range{0, std::max(1, nMaxMailbox), 1};

    SANE_Option_Descriptor& count = m_descriptors[kOptCount];
    count.name = SANE_NAME_NUM_OPTIONS;
    count.title = SANE_TITLE_NUM_OPTIONS;
    count.desc = SANE_DESC_NUM_OPTIONS;
    count.type = SANE_TYPE_INT;
    count.size = sizeof(SANE_Word);
    count.cap = SANE_CAP_SOFT_DETECT;

    SANE_Option_Descriptor& source = m_descriptors[kOptSource];
    source.name = SANE_NAME_SCAN_SOURCE;
    source.title = SANE_TITLE_SCAN_SOURCE;
    source.desc = "Where the pages come from: the documents waiting in a mailbox of the scanner.";
    source.type = SANE_TYPE_STRING;
    source.size = LongestOf(kSources);
    source.cap = kReadOnly;
    source.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    source.constraint.string_list = kSources;

    SANE_Option_Descriptor& mailbox = m_descriptors[kOptMailbox];
    mailbox.name = "mailbox";
    mailbox.title = "Mailbox";
    mailbox.desc = "The number of the scanner mailbox whose documents are acquired.";
    mailbox.type = SANE_TYPE_INT;
    mailbox.unit = SANE_UNIT_NONE;
    mailbox.size = sizeof(SANE_Word);
    mailbox.cap = kSettable;
    mailbox.constraint_type = SANE_CONSTRAINT_RANGE;
    // The descriptor points into this very object. A copy would go on pointing at the original's
    // range, which is why copying has to stay disabled.
    mailbox.constraint.range = &m_mailboxRange;

    SANE_Option_Descriptor& document = m_descriptors[kOptDocument];
    document.name = "document";
    document.title = "Document";
    document.desc = "The document to acquire, or all documents of the mailbox in list order.";
    document.type = SANE_TYPE_STRING;
    // Size and string list depend on the document names, so SetDocuments sets both.
    document.cap = kSettable;
    document.constraint_type = SANE_CONSTRAINT_STRING_LIST;

    SANE_Option_Descriptor& remove = m_descriptors[kOptDelete];
    remove.name = "delete-after-transfer";
    remove.title = "Delete after transfer";
    remove.desc = "Remove a document from the mailbox once every one of its pages was read.";
    remove.type = SANE_TYPE_BOOL;
    remove.size = sizeof(SANE_Word);
    remove.cap = kSettable;

    SANE_Option_Descriptor& mode = m_descriptors[kOptMode];
    mode.name = SANE_NAME_SCAN_MODE;
    mode.title = SANE_TITLE_SCAN_MODE;
    mode.desc = "The kind of the current page: lineart, grey or colour (palette pages are delivered as colour).";
    mode.type = SANE_TYPE_STRING;
    mode.size = LongestOf(kModes);
    mode.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    mode.constraint.string_list = kModes;

    SANE_Option_Descriptor& resolution = m_descriptors[kOptResolution];
    resolution.name = SANE_NAME_SCAN_RESOLUTION;
    resolution.title = SANE_TITLE_SCAN_RESOLUTION;
    resolution.desc = "The horizontal resolution of the current page.";
    resolution.type = SANE_TYPE_INT;
    resolution.unit = SANE_UNIT_DPI;
    resolution.size = sizeof(SANE_Word);

    // Both calls are needed before a descriptor is handed out: they give mode and resolution their
    // capabilities and the document option a first list, holding just "All documents".
    ClearPage();
    SetDocuments({});
}

const SANE_Option_Descriptor* COptionSet::Descriptor(int nOption) const
{
    if (nOption < 0 || nOption >= kOptionCount)
        return nullptr;
    return &m_descriptors[static_cast<std::size_t>(nOption)];
}

void COptionSet::SetDocuments(const std::vector<std::string>& astrNames)
{
    m_astrDocuments.clear();
    m_astrDocuments.push_back(kAllDocuments);
    m_astrDocuments.insert(m_astrDocuments.end(), astrNames.begin(), astrNames.end());
    m_nDocument = 0;
    // The texts of every list generation live as long as it does: they are kept in a list of
    // their own beside the pointers.
    m_documentTexts.push_back(m_astrDocuments);
    std::vector<SANE_String_Const> apszList;
    std::size_t nLongest = 0;
    // The pointers are taken from the copy inside the deque, not from m_astrDocuments, which the
    // next call clears. Adding or removing at a deque's ends leaves its other elements in place,
    // so they stay valid.
    for (const std::string& strName : m_documentTexts.back()) {
        apszList.push_back(strName.c_str());
        nLongest = std::max(nLongest, strName.size());
    }
    apszList.push_back(nullptr);
    m_documentLists.push_back(std::move(apszList));
    // Both deques shrink together, so each pointer list keeps its own texts. The 65th list pushes
    // out the first.
    while (m_documentLists.size() > kMaxListGenerations) {
        m_documentLists.pop_front();
        m_documentTexts.pop_front();
    }
    SANE_Option_Descriptor& document = m_descriptors[kOptDocument];
    // "All documents" has 13 characters, so the size is at least 14.
    document.size = static_cast<SANE_Int>(nLongest + 1);
    document.constraint.string_list = m_documentLists.back().data();
}

// Duplicate names give the first match. A result of -1 must not reach ChooseDocument, which stores
// the index as it is for ChosenDocument to use.
int COptionSet::FindDocument(const std::string& strName) const
{
    const auto it = std::find(m_astrDocuments.begin(), m_astrDocuments.end(), strName);
    return it == m_astrDocuments.end() ? -1 : static_cast<int>(it - m_astrDocuments.begin());
}

void COptionSet::SetPage(const char* pszMode, int nResolution)
{
    // Just the pointer is kept, so the text has to stay alive until the next SetPage or ClearPage.
    m_pszMode = pszMode;
    m_nResolution = nResolution;
    m_descriptors[kOptMode].cap = kReadOnly;
    m_descriptors[kOptResolution].cap = kReadOnly;
}

void COptionSet::ClearPage()
{
    m_pszMode = kModes[0];
    m_nResolution = 0;
    m_descriptors[kOptMode].cap = kReadOnly | SANE_CAP_INACTIVE;
    m_descriptors[kOptResolution].cap = kReadOnly | SANE_CAP_INACTIVE;
}
