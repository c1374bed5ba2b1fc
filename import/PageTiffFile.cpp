/*
 * Checks the compression and marks the file shared before the library's strip read.
 */
#include "import/PageTiffFile.h"

std::unique_ptr<kv::imaging::CMemoryFile> CPageTiffFile::StripToMemoryFile(int32_t nStrip)
{
    if (!IsJpeg()) return nullptr;
    SetFileShared(true);
    return CTiffImageFile::StripToMemoryFile(nStrip);
}
