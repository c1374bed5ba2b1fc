// The library's memory blocks: an owned byte area that knows its usable size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kv::imaging {

// Largest single block any reader allocates for one row, strip or image buffer; pages whose
// buffers would exceed it are refused as broken.
inline constexpr size_t kMaxBlockBytes = size_t{256} * 1024 * 1024;

class CLibraryBlock {
public:
    CLibraryBlock() = default;
    CLibraryBlock(CLibraryBlock&& other) noexcept;
    CLibraryBlock& operator=(CLibraryBlock&& other) noexcept;
    CLibraryBlock(const CLibraryBlock&) = delete;
    CLibraryBlock& operator=(const CLibraryBlock&) = delete;
    ~CLibraryBlock() = default;

    // A block of nBytes usable bytes, cleared when bZero; an empty block when memory is
    // exhausted.
    static CLibraryBlock Alloc(size_t nBytes, bool bZero);
    // As Alloc, but throws std::bad_alloc instead of answering an empty block.
    static CLibraryBlock Require(size_t nBytes, bool bZero);

    // Replaces the block by one of nBytes, keeping min(old, new) bytes.  Answers false (the
    // old block stays) when memory is exhausted.
    bool Resize(size_t nBytes);
    void Free();

    uint8_t* Data() { return m_pData.get(); }
    const uint8_t* Data() const { return m_pData.get(); }
    size_t Size() const { return m_nSize; }
    bool Empty() const { return m_pData == nullptr; }

private:
    std::unique_ptr<uint8_t[]> m_pData;
    size_t m_nSize = 0;
};

}  // namespace kv::imaging
