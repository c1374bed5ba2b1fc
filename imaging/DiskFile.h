// A file on disk, reached through a POSIX descriptor.
#pragma once

#include "imaging/UnifiedFile.h"

#include <string>

namespace kv::imaging {

class CDiskFile : public CUnifiedFile {
public:
    explicit CDiskFile(std::string strPath);
    ~CDiskFile() override;

    size_t RawRead(void* pBuffer, size_t nCount) override;
    size_t RawWrite(const void* pBuffer, size_t nCount) override;
    int64_t RawPosition() override;
    int64_t RawSeek(int64_t nOffset, SeekOrigin eOrigin) override;

    // Opens, creating a missing file and never truncating.
    void Open(OpenMode eMode) override;
    // Opens a file that must exist.
    void OpenExisting(OpenMode eMode) override;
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

    // Takes over an open read/write descriptor of the file: from then on the file is reached
    // only through it, for the object's whole life. Open and Close keep the descriptor (Open
    // rewinds it, Close flushes), and Remove refuses, so the path is never opened again; the
    // owner removes the name by its own means.
    void AdoptDescriptor(int fd);
    // The open descriptor, -1 without one.
    int Descriptor() const { return m_fd; }

private:
    void OpenWithFlags(int nFlags);
    int RequireDescriptor() const;

    int m_fd = -1;
    // The descriptor's offset, kept here so that asking for it costs no system call.
    int64_t m_nRawPosition = 0;
    std::string m_strPath;
    bool m_bAdopted = false;  // the descriptor was handed in and is never given up before the end
};

}  // namespace kv::imaging
