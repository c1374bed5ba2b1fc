// The failure of an Internet call: a WinInet error number and, when there is one, the text it
// came with (for ERROR_INTERNET_EXTENDED_ERROR, the server's reply). This layer has no string
// table: a failure known by its number alone is put in words above it, in the user's language;
// the English texts of the numbers here serve the log and what().
#pragma once

#include "platform/Exception.h"
#include "platform/inet/WinInetDefs.h"

#include <string>

class CInternetException : public CException {
public:
    // Without a text, GetErrorMessage gives the English text of the number (none for unknown
    // numbers).
    explicit CInternetException(DWORD dwError, std::string strError = {});

    // The text the failure came with; empty when its number alone tells what happened.
    const std::string& OwnText() const { return m_strOwnText; }

    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
    const char* what() const noexcept override;

    DWORD m_dwError;
    DWORD_PTR m_dwContext = 0;
    // The SHA-256 fingerprint of the server's certificate when the failure came after the TLS
    // handshake ("AB:CD:..."), so that the caller can offer to trust it; empty otherwise.
    std::string m_strFingerprint;
    // For a changed certificate (ERROR_INTERNET_SEC_INVALID_CERT), the pinned fingerprint it
    // was compared with.
    std::string m_strPinned;

private:
    std::string m_strOwnText;
    std::string m_strError;
};

// The English text of a WinInet error number, for the log; empty for numbers without one.
std::string InternetErrorText(DWORD dwError);
