// Exceptions of the image codec library.
//
// Every failure inside the library is thrown by value: a CImageException with a library code,
// a CImageFileException from the file layer, or std::bad_alloc when a block cannot be allocated.
// All library exceptions derive from CImagingException so that a caller can tell them from others.
// The names differ from the class library's CException and CFileException (platform/) so
// that a file may use both; the library keeps its own file causes and texts.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace kv::imaging {

// Codes raised by the image classes (negative) and by the codec core (10000 to 10058).
enum ImageErrorCode : int32_t {
    kImageErrPixelType = -3500,          // a pixel type code outside 1..8 reached a per-type table
    kImageErrUnsupportedLayout = -3506,  // photometric, bits per sample or pixel type not supported
    kImageErrCompression = -3507,        // compression not supported (or YCbCr not JPEG-compressed)
    kImageErrStructure = -3508,          // broken TIFF structure
    kImageErrByteOrder = -3509,          // no TIFF byte-order mark
    kImageErrJpegLayout = -3520,         // the JPEG image class cannot handle the stream
    kImageErrCoreFirst = 10000,
    kImageErrNotImplemented = 10001,
    kImageErrCoreLast = 10058,
};

// Base of every exception the library throws itself.
class CImagingException : public std::exception {
public:
    // Copies the exception's message into szBuffer (truncated to nBufferSize, always
    // terminated when nBufferSize > 0) and answers true.
    virtual bool GetErrorMessage(char* szBuffer, size_t nBufferSize) const;
    // The text a standard report of this exception shows.
    virtual std::string ReportText() const = 0;
    const char* what() const noexcept override;

protected:
    mutable std::string m_strWhat;
};

// Failure of an image class: a library code and an extra value (0 for every code in use).
class CImageException : public CImagingException {
public:
    explicit CImageException(int32_t nCode, int32_t nExtra = 0) : m_nCode(nCode), m_nExtra(nExtra) { }
    int32_t Code() const { return m_nCode; }
    int32_t Extra() const { return m_nExtra; }
    // Always "IMAGE ERROR", whatever the code.
    std::string ReportText() const override;

private:
    int32_t m_nCode;
    int32_t m_nExtra;
};

// Failure of the file layer, with the class library's cause values.
class CImageFileException : public CImagingException {
public:
    enum Cause : int32_t {
        none = 0,
        genericException = 1,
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

    explicit CImageFileException(int32_t nCause, int32_t lOsError = -1, std::string strFileName = {})
        : m_nCause(nCause), m_lOsError(lOsError), m_strFileName(std::move(strFileName))
    { }
    int32_t Cause() const { return m_nCause; }
    int32_t OsError() const { return m_lOsError; }
    const std::string& FileName() const { return m_strFileName; }
    std::string ReportText() const override;

    // The cause that best describes an errno value.
    static int32_t CauseFromErrno(int nErrno);

private:
    int32_t m_nCause;
    int32_t m_lOsError;
    std::string m_strFileName;
};

}  // namespace kv::imaging
