#include "platform/GlobalMemory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(GlobalMemoryTest, BlocksAreHeapBlocksThatTheApplicationFreesWithFree)
{
    HGLOBAL hMem = GlobalAlloc(GHND, 1000);
    ASSERT_NE(hMem, nullptr);
    EXPECT_EQ(GlobalLock(hMem), hMem);
    const auto* pBytes = static_cast<const unsigned char*>(hMem);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(pBytes[i], 0) << i;
    EXPECT_EQ(GlobalSize(hMem), 1000u);
    EXPECT_FALSE(GlobalUnlock(hMem));
    std::free(hMem);  // what the application does with a handle it received
}

TEST(GlobalMemoryTest, SizeIsExactForOurBlocksAndBoundedForOthers)
{
    for (SIZE_T nSize : {SIZE_T{1}, SIZE_T{13}, SIZE_T{4096}, SIZE_T{100000}}) {
        HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, nSize);
        ASSERT_NE(hMem, nullptr);
        EXPECT_EQ(GlobalSize(hMem), nSize);
        EXPECT_EQ(GlobalFree(hMem), nullptr);
    }
    // A block the application made itself: never more than what it really has.
    void* pForeign = std::malloc(77);
    EXPECT_GE(GlobalSize(pForeign), 77u);
    EXPECT_LE(GlobalSize(pForeign), malloc_usable_size(pForeign));
    std::free(pForeign);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemoryTest, AStaleRecordNeverOverstatesAReusedBlock)
{
    // Our big block is freed by the application behind our back; the heap then hands the same
    // address to a smaller foreign block. The size answer must fit the new block.
    HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, 200);
    ASSERT_NE(hMem, nullptr);
    std::free(hMem);
    void* pForeign = std::malloc(24);
    if (pForeign == hMem) {
        EXPECT_LE(GlobalSize(pForeign), malloc_usable_size(pForeign));
    }
    std::free(pForeign);
}

TEST(GlobalMemoryTest, ZeroByteRequestsStillGetABlock)
{
    HGLOBAL hMem = GlobalAlloc(GHND, 0);
    ASSERT_NE(hMem, nullptr);
    EXPECT_EQ(GlobalSize(hMem), 0u);
    GlobalFree(hMem);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV_UNDER_ASAN 1
#endif

TEST(GlobalMemoryTest, ExhaustedMemoryAnswersNull)
{
#ifdef KV_UNDER_ASAN
    GTEST_SKIP() << "sanitizers stop the process on impossible requests";
#endif
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_T(-1) / 2), nullptr);
}

}  // namespace
