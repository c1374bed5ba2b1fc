#include "platform/GlobalMemory.h"

#include <malloc.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {

// Sizes of the blocks we handed out. The application frees blocks with free(), which we never
// see, so entries can go stale; every answer is therefore capped by the heap's usable size, and
// the table is emptied when it grows large (answers then fall back to the usable size).
constexpr std::size_t kMaxTracked = 4096;

struct BlockTable {
    std::mutex m_mutex;
    std::unordered_map<void*, std::size_t> m_mapSizes;
};

BlockTable& Blocks()
{
    static BlockTable table;
    return table;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    const std::size_t nSize = dwBytes == 0 ? 1 : dwBytes;
    void* pBlock = (uFlags & GMEM_ZEROINIT) ? std::calloc(1, nSize) : std::malloc(nSize);
    if (pBlock == nullptr)
        return nullptr;
    BlockTable& table = Blocks();
    std::lock_guard lock(table.m_mutex);
    if (table.m_mapSizes.size() >= kMaxTracked)
        table.m_mapSizes.clear();
    table.m_mapSizes[pBlock] = dwBytes;
    return pBlock;
}

void* GlobalLock(HGLOBAL hMem)
{
    return hMem;
}

BOOL GlobalUnlock(HGLOBAL)
{
    return FALSE;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (hMem == nullptr)
        return nullptr;
    {
        BlockTable& table = Blocks();
        std::lock_guard lock(table.m_mutex);
        table.m_mapSizes.erase(hMem);
    }
    std::free(hMem);
    return nullptr;
}

void GlobalHandOver(HGLOBAL hMem)
{
    if (hMem == nullptr)
        return;
    BlockTable& table = Blocks();
    std::lock_guard lock(table.m_mutex);
    table.m_mapSizes.erase(hMem);
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    if (hMem == nullptr)
        return 0;
    const std::size_t nUsable = malloc_usable_size(hMem);
    BlockTable& table = Blocks();
    std::lock_guard lock(table.m_mutex);
    const auto it = table.m_mapSizes.find(hMem);
    if (it != table.m_mapSizes.end() && it->second <= nUsable)
        return it->second;
    return nUsable;
}
