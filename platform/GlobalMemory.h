// Global memory with the Linux TWAIN memory model: a handle is the block's own address,
// a plain calloc/malloc block that the application may release with free().
#pragma once

#include "platform/WinTypes.h"

using HGLOBAL = void*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A block of at least one byte (a request of 0 bytes gets one); null when memory is exhausted.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// The block's address (the handle itself); null for a null handle.
void* GlobalLock(HGLOBAL hMem);
// Always FALSE: the block is no longer locked (locks are not counted).
BOOL GlobalUnlock(HGLOBAL hMem);
// Frees the block; answers null (success).
HGLOBAL GlobalFree(HGLOBAL hMem);
// The block now belongs to the application, which releases it with free() unseen by us: its
// size record is dropped, so the address, once the heap reuses it, is measured afresh.
void GlobalHandOver(HGLOBAL hMem);
// Exact requested size for a live block of ours; for any other heap block a size that is
// never larger than its real allocation (its usable size). 0 for a null handle.
SIZE_T GlobalSize(HGLOBAL hMem);
