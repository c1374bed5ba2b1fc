/*
 * Checks the module file name calls and the version information calls against the running test
 * program itself. OwnFileName is the yardstick: its result is compared with /proc/self/exe and
 * then handed to the version calls as a file that carries a version block. Those calls build on
 * each other: the size first, then the block, then a query into the block.
 */
#include "platform/Module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

std::string OwnFileName()
{
    char szName[4096];
    const DWORD nLength = GetModuleFileName(nullptr, szName, sizeof szName);
    // The returned length bounds the copy, so the string does not rely on a terminator in the
    // buffer.
    return std::string(szName, nLength);
}

TEST(ModuleTest, FileNameIsTheModuleThisCodeIsLinkedInto)
{
    // The platform library is linked statically into this test program.
    EXPECT_EQ(OwnFileName(), std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(OwnFileName(), [] {
        char szName[4096];
        const DWORD n = GetModuleFileName(GetThisModule(), szName, sizeof szName);
        return std::string(szName, n);
    }());
}

TEST(ModuleTest, ShortBuffersAreCutAndTerminated)
{
    // Eight bytes hold seven characters and the terminator. A cut name returns the full buffer
    // size, 8, not the 7 characters stored.
    char szName[8];
    EXPECT_EQ(GetModuleFileName(nullptr, szName, sizeof szName), 8u);
    EXPECT_EQ(std::string(szName), OwnFileName().substr(0, 7));
}

TEST(ModuleTest, VersionInformationSaysOneOneOneZero)
{
    const std::string strName = OwnFileName();
    // Starts at 99 so that finding 0 afterwards proves the call wrote the handle.
    DWORD dwHandle = 99;
    const DWORD dwSize = GetFileVersionInfoSize(strName.c_str(), &dwHandle);
    ASSERT_GT(dwSize, 0u);
    EXPECT_EQ(dwHandle, 0u);
    std::vector<unsigned char> block(dwSize);
    ASSERT_TRUE(GetFileVersionInfo(strName.c_str(), dwHandle, dwSize, block.data()));
    VS_FIXEDFILEINFO* pInfo = nullptr;
    UINT uLength = 0;
    ASSERT_TRUE(VerQueryValue(block.data(), "\\", reinterpret_cast<LPVOID*>(&pInfo), &uLength));
    ASSERT_EQ(uLength, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(pInfo->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two numbers, high word first: MS 0x00010001 and LS 0x00010000 together read
    // 1.1.1.0.
    EXPECT_EQ(pInfo->dwFileVersionMS >> 16, 1u);
    EXPECT_EQ(pInfo->dwFileVersionMS & 0xFFFF, 1u);
    EXPECT_EQ(pInfo->dwFileVersionLS >> 16, 1u);
    EXPECT_EQ(pInfo->dwFileVersionLS & 0xFFFF, 0u);
    EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo", reinterpret_cast<LPVOID*>(&pInfo), &uLength));
}

TEST(ModuleTest, OtherFilesCarryNoVersionInformation)
{
    DWORD dwHandle = 0;
    EXPECT_EQ(GetFileVersionInfoSize("/bin/sh", &dwHandle), 0u);
    EXPECT_EQ(GetFileVersionInfoSize("/no/such/file", &dwHandle), 0u);
    unsigned char block[256] = {};
    EXPECT_FALSE(GetFileVersionInfo("/bin/sh", 0, sizeof block, block));
    EXPECT_FALSE(GetFileVersionInfo(OwnFileName().c_str(), 0, 4, block));  // too small
    void* pValue = nullptr;
    UINT uLength = 0;
    EXPECT_FALSE(VerQueryValue(block, "\\", &pValue, &uLength));  // not a version block
}

}  // namespace
