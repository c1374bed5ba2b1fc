// The TIFF image of a staged mailbox document: the library's TIFF image with 72 dpi assumed
// when a page names no resolution; the fax decoder's diagnostic lines go to the debug log.
#pragma once

#include "imaging/tiff/TiffImageFile.h"

class CPageTiffFile : public kv::imaging::CTiffImageFile {
public:
    CPageTiffFile();

    int32_t FormatKind() const override { return kv::imaging::kFormatKindTiff; }
    // JPEG pages (compression 6 or 7) only: the strip's bytes, numbered from 1, in a memory
    // file of their own; null for any other compression. The staged file stays the page
    // source's: the image only reads it.
    std::unique_ptr<kv::imaging::CMemoryFile> StripToMemoryFile(int32_t nStrip);
    bool IsJpeg() const
    {
        return Compression() == kv::imaging::kCompressionJpegOld || Compression() == kv::imaging::kCompressionJpeg;
    }
};
