/*
 * Hands out heap bytes as move-only blocks in which a null pointer, not a size of 0, marks
 * failure. Alloc does the allocating; Require turns its empty answer into an exception, and Resize
 * copies into a block taken from it.
 */
#include "imaging/LibraryBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kv::imaging {

CLibraryBlock::CLibraryBlock(CLibraryBlock&& other) noexcept : m_pData(std::move(other.m_pData)), m_nSize(other.m_nSize)
{
    // The moved-from unique_ptr nulls itself but a plain size does not, so it is cleared by hand.
    other.m_nSize = 0;
}

CLibraryBlock& CLibraryBlock::operator=(CLibraryBlock&& other) noexcept
{
    if (this != &other) {
        m_pData = std::move(other.m_pData);
        m_nSize = other.m_nSize;
        other.m_nSize = 0;
    }
    return *this;
}

CLibraryBlock CLibraryBlock::Alloc(size_t nBytes, bool bZero)
{
    CLibraryBlock block;
    // A zero-byte request still yields a distinct block, as a heap allocator would.
    uint8_t* pData = bZero ? new (std::nothrow) uint8_t[std::max<size_t>(nBytes, 1)]()
                           : new (std::nothrow) uint8_t[std::max<size_t>(nBytes, 1)];
    if (pData != nullptr) {
        block.m_pData.reset(pData);
        block.m_nSize = nBytes;
    }
    return block;
}

CLibraryBlock CLibraryBlock::Require(size_t nBytes, bool bZero)
{
    CLibraryBlock block = Alloc(nBytes, bZero);
    if (block.Empty()) {
        throw std::bad_alloc();
    }
    return block;
}

bool CLibraryBlock::Resize(size_t nBytes)
{
    CLibraryBlock bigger = Alloc(nBytes, false);
    if (bigger.Empty()) {
        return false;
    }
    // Resizing 100 bytes to 300 copies 100 and leaves the other 200 uninitialized; resizing to 40
    // copies 40.
    if (m_pData != nullptr) {
        std::memcpy(bigger.m_pData.get(), m_pData.get(), std::min(m_nSize, nBytes));
    }
    *this = std::move(bigger);
    return true;
}

void CLibraryBlock::Free()
{
    m_pData.reset();
    m_nSize = 0;
}

}  // namespace kv::imaging
