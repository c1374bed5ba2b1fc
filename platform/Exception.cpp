/*
 * Gives the base exception no text and the memory exception a fixed one, which its GetErrorMessage
 * takes from what().
 */
#include "platform/Exception.h"

#include "platform/BufferCopy.h"

BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext != nullptr)
        *pnHelpContext = 0;
    // The buffer is emptied even though the answer is FALSE, so a caller that ignores the result
    // still holds a terminated string.
    if (lpszError != nullptr && nMaxError > 0)
        lpszError[0] = '\0';
    return FALSE;
}

const char* CException::what() const noexcept
{
    return "CException";
}

BOOL CMemoryException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext != nullptr)
        *pnHelpContext = 0;
    kv::platform::CopyCut(what(), lpszError, nMaxError);
    return TRUE;
}

const char* CMemoryException::what() const noexcept
{
    return "Out of memory.";
}

void AfxThrowMemoryException()
{
    throw CMemoryException();
}
