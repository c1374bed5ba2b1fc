/*
 * Plays a mailbox from a fixed list with one cursor, m_nCurrent. FindFirst and FindEnd put it
 * before the first entry, FindStep moves it on by one, and the text getters read the entry under
 * it through Current, answering an empty string when there is none.
 */
#include "SampleMailbox.h"

BOOL CSampleMailbox::FindFirst()
{
    m_nCurrent = -1;
    return m_entries.empty() ? FALSE : TRUE;
}

BOOL CSampleMailbox::FindStep()
{
    ++m_nCurrent;
    // Tells whether another entry follows: three entries give TRUE, TRUE, FALSE, and the last is
    // still current after the FALSE.
    return m_nCurrent + 1 < static_cast<int>(m_entries.size()) ? TRUE : FALSE;
}

BOOL CSampleMailbox::FindEnd()
{
    m_nCurrent = -1;
    return TRUE;
}

const CSampleMailbox::Entry* CSampleMailbox::Current() const
{
    if (m_nCurrent < 0 || m_nCurrent >= static_cast<int>(m_entries.size()))
        return nullptr;
    return &m_entries[static_cast<std::size_t>(m_nCurrent)];
}

std::string CSampleMailbox::GetFileName()
{
    const Entry* pEntry = Current();
    return pEntry != nullptr ? pEntry->strName : std::string();
}

std::string CSampleMailbox::GetFileTimeText()
{
    const Entry* pEntry = Current();
    return pEntry != nullptr ? pEntry->strTime : std::string();
}

std::string CSampleMailbox::GetFileSizeText()
{
    const Entry* pEntry = Current();
    return pEntry != nullptr ? pEntry->strSize : std::string();
}

BOOL CSampleMailbox::Read(LPVOID, DWORD, LPDWORD lpdwRead)
{
    if (lpdwRead != nullptr)
        *lpdwRead = 0;
    return FALSE;
}
