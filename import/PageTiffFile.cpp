#include "import/PageTiffFile.h"

#include "log/DebugLog.h"

CPageTiffFile::CPageTiffFile() : CTiffImageFile(kv::imaging::kDpi72, kv::imaging::kDpi72)
{
    SetDiagnostics([](std::string_view strLine) {
        DebugLogVerbose("%s %.*s", "CPageTiffFile", static_cast<int>(strLine.size()), strLine.data());
    });
}

std::unique_ptr<kv::imaging::CMemoryFile> CPageTiffFile::StripToMemoryFile(int32_t nStrip)
{
    if (!IsJpeg())
        return nullptr;
    SetFileShared(true);
    return CTiffImageFile::StripToMemoryFile(nStrip);
}
