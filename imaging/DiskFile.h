// A file on disk, reached through a POSIX descriptor.
#pragma once

#include <string>

#include "UnifiedFile.h"

namespace kv::imaging {

class CDiskFile : public CUnifiedFile {
public:
    explicit CDiskFile(std::string strPath);
    ~CDiskFile() override;

    size_t RawRead(void* pBuffer, size_t nCount) override;
    size_t RawWrite(const void* pBuffer, size_t nCount) override;
    int64_t RawPosition() override;
    int64_t RawSeek(int64_t nOffset, int32_t nOrigin) override;

    // Opens, creating a missing file and never truncating.
    void Open(int32_t nMode) override;
    // Opens a file that must exist.
    void OpenExisting(int32_t nMode) override;
    // Creates or truncates the file and closes it again.
    void Create() override;
    void Remove() override;
    void Close() override;
    bool Exists() override;
    int64_t Size() override;
    int32_t Kind() const override { return kFileKindDisk; }
    std::string Name() const override { return m_strPath; }
    void Rename(const std::string& strNewPath) override;
    void SetLength(int64_t nLength) override;
    int64_t Length() override;

private:
    void OpenWithFlags(int nFlags);
    int RequireDescriptor() const;

    int m_fd = -1;
    // The descriptor's offset, kept here so that asking for it costs no system call.
    int64_t m_nRawPosition = 0;
    std::string m_strPath;
};

}  // namespace kv::imaging
