// A file held in memory: an owned block, or a caller's block attached without owning it.
#pragma once

#include "imaging/UnifiedFile.h"

namespace kv::imaging {

class CMemoryFile : public CUnifiedFile {
public:
    explicit CMemoryFile(size_t nInitialSize = 0);

    size_t RawRead(void* pBuffer, size_t nCount) override;
    size_t RawWrite(const void* pBuffer, size_t nCount) override;
    int64_t RawPosition() override;
    int64_t RawSeek(int64_t nOffset, SeekOrigin eOrigin) override;

    void Open(OpenMode eMode) override;
    void OpenExisting(OpenMode eMode) override { Open(eMode); }
    void Create() override;
    void Remove() override;
    void Close() override;
    bool Exists() override { return HasData(); }
    int64_t Size() override { return static_cast<int64_t>(m_nSize); }
    int32_t Kind() const override { return kFileKindMemory; }
    std::string Name() const override { return "CMemoryFile"; }
    void Rename(const std::string&) override { }
    void SetBuffer(int64_t) override { }
    void Flush() override { }
    void SetLength(int64_t nLength) override;
    int64_t Length() override;
    uint8_t* DataPointer() override;
    uint8_t* CurrentPointer() override;

    // Uses the caller's block without owning it (position 0, open).
    void Attach(uint8_t* pData, size_t nSize);
    // Frees an owned block and sets the size, position 0.
    void Reset(size_t nSize);

private:
    bool HasData() const { return m_pExternal != nullptr || !m_block.Empty(); }
    uint8_t* Data() { return m_pExternal != nullptr ? m_pExternal : m_block.Data(); }
    void RequireData() const;
    // Makes the data block hold at least nSize bytes, taking over an attached block by copy.
    void Grow(size_t nSize);

    bool m_bExternal = false;
    uint8_t* m_pExternal = nullptr;
    CLibraryBlock m_block;
    size_t m_nSize = 0;
    size_t m_nPosition = 0;
};

}  // namespace kv::imaging
