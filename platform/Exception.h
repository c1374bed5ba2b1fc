// The class library's exception classes. Thrown by value and caught by reference.
#pragma once

#include "platform/WinTypes.h"

#include <exception>

class CException : public std::exception {
public:
    ~CException() override = default;
    // Copies the exception's text into the buffer (cut to nMaxError - 1 characters);
    // FALSE when there is no text.
    virtual BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;
    const char* what() const noexcept override;
};

// The class library's out-of-memory condition.
class CMemoryException : public CException {
public:
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
    const char* what() const noexcept override;
};

[[noreturn]] void AfxThrowMemoryException();
