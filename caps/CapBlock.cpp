/*
 * Allocates global-memory blocks and gives bounds-checked access to them while they are locked,
 * turning failed allocations and locks into memory exceptions.
 */
#include "caps/CapBlock.h"

#include "platform/Exception.h"

#include <cstring>

CCapBlock CCapBlock::Allocate(UINT uFlags, SIZE_T dwBytes)
{
    HGLOBAL hBlock = GlobalAlloc(uFlags, dwBytes);
    if (hBlock == nullptr) {
        AfxThrowMemoryException();
    }
    return CCapBlock(hBlock);
}

CBlockLock::CBlockLock(HGLOBAL hBlock) : m_hBlock(hBlock)
{
    // A null handle keeps size 0, so reads and writes of one byte or more fail instead of
    // crashing.
    if (hBlock == nullptr) {
        return;
    }
    m_pData = static_cast<std::uint8_t*>(GlobalLock(hBlock));
    if (m_pData == nullptr) {
        AfxThrowMemoryException();
    }
    m_nSize = GlobalSize(hBlock);
}

CBlockLock::~CBlockLock()
{
    if (m_pData != nullptr) {
        GlobalUnlock(m_hBlock);
    }
}

bool CBlockLock::Read(std::size_t offset, void* pOut, std::size_t n) const noexcept
{
    if (!Holds(offset, n)) {
        return false;
    }
    // An empty view has a null m_pData, which memcpy must not be given even for zero bytes.
    if (n != 0) {
        std::memcpy(pOut, m_pData + offset, n);
    }
    return true;
}

bool CBlockLock::Write(std::size_t offset, const void* pIn, std::size_t n) const noexcept
{
    if (!Holds(offset, n)) {
        return false;
    }
    if (n != 0) {
        std::memcpy(m_pData + offset, pIn, n);
    }
    return true;
}
