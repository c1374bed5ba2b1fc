// The file of a file transfer: the page written in the format the application chose, into a
// temporary file of the target's folder that is then renamed over the target's name (the
// name is never opened, so a link planted there is replaced, never followed).
#pragma once

#include "platform/WinTypes.h"
#include "protocol/TwainTypes.h"

#include <functional>
#include <string>

// A page as the file writers take it: rows from the top, unpadded, 1 bit (most significant bit
// first, 0 for black), 8-bit grey or 24-bit red-green-blue per pixel.
struct CXferPage {
    int nWidth = 0;
    int nHeight = 0;
    int nBits = 0;
    double dXResolution = 0;  // dots per inch
    double dYResolution = 0;
    // Whole rows from the next one on into pRows (nBytes: its size in, the bytes written
    // out); TRUE while rows remain.
    std::function<BOOL(void* pRows, DWORD& nBytes)> fnRows;
};

// The formats the source writes, in the order ICAP_IMAGEFILEFORMAT offers them.
inline constexpr TW_UINT16 kFileXferFormats[] = {TWFF_BMP, TWFF_TIFF, TWFF_PNG};
bool IsFileXferFormat(TW_UINT16 wFormat);

// TWFF_TIFF: bilevel pages as CCITT Group 4, grey and colour uncompressed, with the
// resolution. TWFF_PNG: with the resolution in pHYs. Both written to fd (not closed).
bool WriteTiffPage(int fd, const CXferPage& page);
bool WritePngPage(int fd, const CXferPage& page);

// Writes strName through fnWrite: a temporary file (mode 0600, created exclusively) in the
// same folder, renamed over strName once written whole. On failure nothing is left behind
// and an existing strName is untouched.
bool WriteFileReplacing(const std::string& strName, const std::function<bool(int fd)>& fnWrite);

// The folder of the default file-transfer name: $XDG_RUNTIME_DIR/korvel (made 0700 when
// missing, used only when it is the user's own folder), else the per-user folder.
std::string DefaultFileXferFolder();
