// The failure of an Internet call: a WinInet error number and, when there is one, its text
// (for ERROR_INTERNET_EXTENDED_ERROR, the server's reply).
#pragma once

#include "platform/Exception.h"
#include "platform/inet/WinInetDefs.h"

#include <string>

class CInternetException : public CException {
public:
    // Without a text, the built-in text of the error number is used (none for unknown numbers).
    explicit CInternetException(DWORD dwError, std::string strError = {});

    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
    const char* what() const noexcept override;

    DWORD m_dwError;
    DWORD_PTR m_dwContext = 0;
    // The SHA-256 fingerprint of the server's certificate when the failure came after the TLS
    // handshake ("AB:CD:..."), so that the caller can offer to trust it; empty otherwise.
    std::string m_strFingerprint;

private:
    std::string m_strError;
};

// The built-in text of a WinInet error number; empty for numbers without one.
std::string InternetErrorText(DWORD dwError);
