// A process that exits while JPEG decoders are still alive (a host application ending with a
// page half transferred) ends cleanly: status 0 and nothing written to its standard streams.
#include "imaging/ImageException.h"
#include "imaging/MemoryFile.h"
#include "imaging/jpeg/JpegImageFile.h"

#include "JpegTestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace kv::imaging {
namespace {

using namespace kv::jpeg::test;

// Decoders that live until the process' exit handlers destroy them.  Constructed before
// every other static object, so destroyed after all of them, as an object of a host's
// module may be.
struct ExitHolder {
    std::vector<uint8_t> data;
    std::vector<uint8_t> shortTables;
    std::unique_ptr<CMemoryFile> pFile;
    std::unique_ptr<CMemoryFile> pShortFile;
    std::unique_ptr<CJpegImageFile> pImage;
    std::unique_ptr<CJpegImageFile> pFailed;
};
[[gnu::init_priority(101)]] ExitHolder g_exitHolder;

// In the child: a colour page with its first band decoded and a stream whose quantisation
// table segment ends early, then exit() with both decoders open.
[[noreturn]] void RunChild(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& shortTables)
{
    ExitHolder& h = g_exitHolder;
    h.data = stream;
    h.shortTables = shortTables;
    h.pFile = std::make_unique<CMemoryFile>();
    h.pFile->Attach(h.data.data(), h.data.size());
    h.pImage = std::make_unique<CJpegImageFile>(kDpi72, kDpi72);
    h.pImage->ReadHeader(*h.pFile);
    ImageBounds bounds;
    h.pImage->GetBounds(bounds);
    CImageBuffer buffer({bounds.nRight, bounds.nBottom, 0, 0, bounds.nRight, 16});
    h.pImage->ReadRegion(buffer);
    h.pShortFile = std::make_unique<CMemoryFile>();
    h.pShortFile->Attach(h.shortTables.data(), h.shortTables.size());
    h.pFailed = std::make_unique<CJpegImageFile>(kDpi72, kDpi72);
    try {
        h.pFailed->ReadHeader(*h.pShortFile);
    } catch (const CImageException&) { }
    std::exit(0);
}

TEST(ProcessExit, DecodersStillOpenAtExitEndCleanlyAndSilently)
{
    const std::vector<uint8_t> stream = EncodeWithCjpeg(MakePicture(64, 48, 3), "-sample 2x2");
    // Cut inside the 64 values of the first quantisation table.
    std::vector<uint8_t> shortTables = stream;
    shortTables.resize(FindMarker(stream, 0xDB) + 20);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        try {
            RunChild(stream, shortTables);
        } catch (...) {
            _exit(3);
        }
    }
    close(fds[1]);
    std::string strOutput;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        strOutput.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus)) << "signal " << (WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0) << ": " << strOutput;
    EXPECT_EQ(WEXITSTATUS(nStatus), 0) << strOutput;
    EXPECT_EQ(strOutput, "");
}

}  // namespace
}  // namespace kv::imaging
