// The class library's disk file class and its file exception.
// Failures throw CFileException by value; Open() reports instead of throwing.
#pragma once

#include "platform/Exception.h"

#include <string>

class CFileException : public CException {
public:
    // Causes, with the class library's values.
    enum {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, const char* pszFileName = nullptr);

    // The text names the cause and, when known, the file.
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
    const char* what() const noexcept override;

    // The cause for an errno value.
    static int OsErrorToException(LONG lOsError);

    int m_cause;
    LONG m_lOsError;  // the operating system's error (errno), -1 when there is none
    std::string m_strFileName;

private:
    std::string m_strWhat;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, const char* pszFileName = nullptr);

struct CFileStatus {
    LONGLONG m_mtime = 0;  // seconds since the epoch
    ULONGLONG m_size = 0;
    BYTE m_attribute = 0;  // 0x10 for a folder
    std::string m_szFullName;
};

class CFile {
public:
    // Open flags, with the class library's values.
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or throws CFileException.
    CFile(LPCSTR lpszFileName, UINT nOpenFlags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // modeCreate creates the file, truncating it unless modeNoTruncate is given; without
    // modeCreate the file must exist. Sharing flags are accepted; the system does not enforce
    // them. FALSE on failure, with pError (may be null) filled: cause, errno and file name.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // Bytes read (fewer at the end of the file).
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    // The new position from the start of the file.
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual void Flush();
    // Closes; a failure throws.
    virtual void Close();
    // Closes, ignoring any failure.
    virtual void Abort();
    BOOL IsOpen() const { return m_hFile >= 0; }

    static void Rename(LPCSTR lpszOldName, LPCSTR lpszNewName);
    static void Remove(LPCSTR lpszFileName);
    // FALSE when the path does not exist.
    static BOOL GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus);

    int m_hFile = -1;  // the file descriptor, -1 when closed

private:
    [[noreturn]] void ThrowOsError(int nErrno) const;
    std::string m_strFileName;
};
