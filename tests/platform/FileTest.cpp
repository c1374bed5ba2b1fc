/*
 * Exercises CFile against real files in a temporary folder: open modes, seeking, lengths, renaming
 * and removal, and the exceptions that failures raise. Open reports a failure through its return
 * value and an optional exception object, while the constructor and the other operations tested
 * here throw CFileException. The tests therefore look at the cause, and in places at the system
 * error and file name, not just at the fact of failure. Contents are prepared and read back with
 * plain stream helpers, so that CFile is not checked against itself.
 */
#include "platform/File.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

class FileTest : public ::testing::Test {
protected:
    std::string Path(const char* pszName) const { return (m_folders.Root() / pszName).string(); }
    // Builds the folder tree before each test and removes it afterwards; GoogleTest makes a new
    // fixture object per test, so file names cannot clash.
    kv::test::CTestFolders m_folders;
};

TEST_F(FileTest, OpeningAMissingFileReportsItsCauseErrorAndName)
{
    CFile file;
    CFileException error;
    const std::string strPath = Path("missing.tif");
    EXPECT_FALSE(file.Open(strPath.c_str(), CFile::modeRead | CFile::shareDenyWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ENOENT);
    EXPECT_EQ(error.m_strFileName, strPath);
    char szMessage[256];
    EXPECT_TRUE(error.GetErrorMessage(szMessage, sizeof szMessage));
    EXPECT_NE(std::string(szMessage).find("missing.tif"), std::string::npos);
    // The constructor has no return value to report with, so the same missing file throws here.
    EXPECT_THROW(CFile(strPath.c_str(), CFile::modeRead), CFileException);
}

TEST_F(FileTest, CausesFollowTheSystemError)
{
    struct Case {
        int nErrno;
        int nCause;
    };
    // Each cause is paired with one errno value. 0 means no error, and EXDEV stands for the codes
    // without a cause of their own, which become generic.
    constexpr Case kCases[] = {
        {ENOENT, CFileException::fileNotFound}, {EACCES, CFileException::accessDenied},
        {ENOTDIR, CFileException::badPath},     {EMFILE, CFileException::tooManyOpenFiles},
        {ENOSPC, CFileException::diskFull},     {EIO, CFileException::hardIO},
        {EBADF, CFileException::invalidFile},   {0, CFileException::none},
        {EXDEV, CFileException::generic},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(CFileException::OsErrorToException(c.nErrno), c.nCause) << c.nErrno;
}

TEST_F(FileTest, CreateWithoutTruncateKeepsTheContent)
{
    const std::string strPath = Path("data.bin");
    kv::test::WriteFile(strPath, "0123456789");
    {
        // modeCreate alone empties an existing file, as the second block shows; modeNoTruncate
        // keeps its 10 bytes.
        CFile file(strPath.c_str(),
                   CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite | CFile::shareDenyWrite);
        EXPECT_EQ(file.GetLength(), 10u);
        // Three bytes back from the end of 10 is position 7, where "789" begins.
        EXPECT_EQ(file.Seek(-3, CFile::end), 7u);
        char sz[4] = {};
        EXPECT_EQ(file.Read(sz, 3), 3u);
        EXPECT_STREQ(sz, "789");
        EXPECT_EQ(file.Read(sz, 3), 0u);  // end of file
        // The empty read left the position at 10, so the two bytes are appended and the position
        // becomes 12.
        file.Write("AB", 2);
        EXPECT_EQ(file.GetPosition(), 12u);
        file.Close();
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(kv::test::ReadFile(strPath), "0123456789AB");
    {
        // This file is not closed by hand; the block ends before the content is read back, so that
        // the destructor has closed it by then.
        CFile file(strPath.c_str(), CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(file.GetLength(), 0u);  // without modeNoTruncate: emptied
        file.Write("xyz", 3);
        // Cuts the three bytes written to two, hence "xy" below.
        file.SetLength(2);
    }
    EXPECT_EQ(kv::test::ReadFile(strPath), "xy");
}

TEST_F(FileTest, OperationsOnAClosedFileThrow)
{
    CFile file;
    char c;
    EXPECT_THROW(file.Read(&c, 1), CFileException);
    EXPECT_THROW(file.Write(&c, 1), CFileException);
    EXPECT_THROW(file.Seek(0, CFile::begin), CFileException);
    EXPECT_THROW(file.GetLength(), CFileException);
    // EXPECT_THROW checks only the type, so the call is repeated here to look at the cause.
    try {
        file.Seek(0, CFile::begin);
    } catch (const CFileException& error) {
        EXPECT_EQ(error.m_cause, CFileException::invalidFile);
    }
}

TEST_F(FileTest, SeekingBeforeTheStartIsABadSeek)
{
    const std::string strPath = Path("seek.bin");
    kv::test::WriteFile(strPath, "abc");
    CFile file(strPath.c_str(), CFile::modeRead);
    try {
        file.Seek(-10, CFile::begin);
        FAIL() << "no exception";
    } catch (const CFileException& error) {
        EXPECT_EQ(error.m_cause, CFileException::badSeek);
        EXPECT_EQ(error.m_strFileName, strPath);
    }
    // 7 is not one of the origins begin, current and end, and must be refused even with an offset
    // of 0.
    EXPECT_THROW(file.Seek(0, 7), CFileException);
}

TEST_F(FileTest, RenameRemoveAndStatus)
{
    const std::string strOld = Path("old.tif");
    const std::string strNew = Path("new.tif");
    kv::test::WriteFile(strOld, "12345");
    CFile::Rename(strOld.c_str(), strNew.c_str());
    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(strNew.c_str(), status));
    EXPECT_EQ(status.m_size, 5u);
    EXPECT_EQ(status.m_attribute, 0);
    EXPECT_FALSE(CFile::GetStatus(strOld.c_str(), status));
    CFile::Remove(strNew.c_str());
    // The file is already gone, so the second removal has to fail with the cause of a missing
    // file.
    try {
        CFile::Remove(strNew.c_str());
        FAIL() << "no exception";
    } catch (const CFileException& error) {
        EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    }
}

TEST(MemoryExceptionTest, IsTheClassLibrarysOutOfMemoryCondition)
{
    try {
        AfxThrowMemoryException();
    } catch (const CException& error) {
        EXPECT_NE(dynamic_cast<const CMemoryException*>(&error), nullptr);
        // Room for 7 characters and the NUL: a longer message is cut and terminated, and the call
        // still answers TRUE.
        char szText[8];
        EXPECT_TRUE(error.GetErrorMessage(szText, sizeof szText));
        EXPECT_EQ(std::strlen(szText), 7u);  // cut to the buffer
    }
}

}  // namespace
