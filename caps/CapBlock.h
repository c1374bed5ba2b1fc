// Ownership and bounded access for the global-memory blocks that carry capability containers.
#pragma once

#include "platform/GlobalMemory.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// Owns one global-memory block and frees it unless it was released (handed to the application).
class CCapBlock {
public:
    CCapBlock() = default;
    explicit CCapBlock(HGLOBAL hBlock) noexcept : m_hBlock(hBlock) { }
    CCapBlock(CCapBlock&& other) noexcept : m_hBlock(std::exchange(other.m_hBlock, nullptr)) { }
    CCapBlock& operator=(CCapBlock&& other) noexcept
    {
        if (this != &other) {
            Free();
            m_hBlock = std::exchange(other.m_hBlock, nullptr);
        }
        return *this;
    }
    CCapBlock(const CCapBlock&) = delete;
    CCapBlock& operator=(const CCapBlock&) = delete;
    ~CCapBlock() { Free(); }

    // Allocates a block of dwBytes; throws CMemoryException when memory is exhausted.
    static CCapBlock Allocate(UINT uFlags, SIZE_T dwBytes);

    HGLOBAL Get() const noexcept { return m_hBlock; }
    explicit operator bool() const noexcept { return m_hBlock != nullptr; }
    // Gives the block to the application, which frees it with free().
    HGLOBAL HandOver() noexcept
    {
        GlobalHandOver(m_hBlock);
        return std::exchange(m_hBlock, nullptr);
    }

private:
    void Free() noexcept
    {
        if (m_hBlock != nullptr) {
            GlobalFree(m_hBlock);
            m_hBlock = nullptr;
        }
    }

    HGLOBAL m_hBlock = nullptr;
};

// Locks a block for the lifetime of the object.  Every read and write is checked against the
// block's allocated size, so a block that the application made too short is never overrun.
class CBlockLock {
public:
    // Locks hBlock; a null handle gives an empty view.  A failed lock of a real block throws
    // CMemoryException.
    explicit CBlockLock(HGLOBAL hBlock);
    ~CBlockLock();
    CBlockLock(const CBlockLock&) = delete;
    CBlockLock& operator=(const CBlockLock&) = delete;

    std::size_t Size() const noexcept { return m_nSize; }
    std::uint8_t* Data() const noexcept { return m_pData; }
    // Whether the n bytes from offset lie inside the block.
    bool Holds(std::size_t offset, std::size_t n) const noexcept { return offset <= m_nSize && n <= m_nSize - offset; }
    // Bounded copies; false (and nothing copied) when the range leaves the block.
    bool Read(std::size_t offset, void* pOut, std::size_t n) const noexcept;
    bool Write(std::size_t offset, const void* pIn, std::size_t n) const noexcept;

    template <typename T>
    bool ReadValue(std::size_t offset, T& value) const noexcept
    {
        return Read(offset, &value, sizeof(T));
    }
    template <typename T>
    bool WriteValue(std::size_t offset, const T& value) const noexcept
    {
        return Write(offset, &value, sizeof(T));
    }

private:
    HGLOBAL m_hBlock = nullptr;
    std::uint8_t* m_pData = nullptr;
    std::size_t m_nSize = 0;
};
