// The backend through another frontend of the field, python3-sane: the options as it reads
// them, and a document that cannot be decoded failing its start alone, the next start going
// on with the next document.
#include "support/scanner/SimulatedScanner.h"

#include "SaneTestBed.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(PythonSaneTest, ReadsTheOptionsAndPassesOverADocumentThatCannotBeDecoded)
{
    if (!fs::exists("/usr/lib/python3/dist-packages/sane.py"))
        GTEST_SKIP() << "python3-sane is not installed";
    kv::test::CSaneTestBed bed;
    kv::test::CSimulatedScanner scanner;
    scanner.Start();
    const std::string strGrey = bed.MakeDocument(kv::test::MixedDocumentCommands()[2].second);
    scanner.PutDocument("001", "a-junk.tif", std::string("II*\0", 4) + std::string(3000, 'x'));
    scanner.PutDocument("001", "b-grey.tif", strGrey);
    bed.SaveSettings("127.0.0.1", scanner.Port(), 1, "1001");
    bed.WriteKorvelConf("scanner Bench 127.0.0.1:" + std::to_string(scanner.Port()) + "\n");

    // Python's interpreter keeps its own objects to the end: the leak checker (sanitizer builds)
    // would report them, not the backend's.
    std::vector<std::pair<std::string, std::string>> environment = bed.Environment();
    environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    const kv::test::CFrontendResult result = kv::test::RunFrontend(
        "/usr/bin/python3", {KV_PYTHON_FRONTEND, "korvel:127.0.0.1", bed.OutFolder().string()}, environment);
    EXPECT_EQ(result.nExit, 0) << result.strErr;
    for (const std::string& strLine : {
             "devices korvel:127.0.0.1:" + std::to_string(scanner.Port()) + "\n",
             std::string("option source active read-only ['Mailbox']\n"),
             std::string("option mailbox active settable (0, 300, 1)\n"),
             std::string("option delete-after-transfer active settable None\n"),
             std::string("option mode inactive read-only ['Lineart', 'Gray', 'Color']\n"),
             std::string("page 1 gray 1 8 100 64 100 64\n"),
             std::string("start Document feeder out of documents\n"),
         })
        EXPECT_NE(result.strOut.find(strLine), std::string::npos) << strLine << result.strOut;
    // The document list in listing order, whatever that is; the failed start names the I/O error.
    EXPECT_NE(result.strOut.find("start Error during device I/O\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("option document active settable ['All documents', "), std::string::npos);
    const std::vector<kv::test::CPnmImage> expected = bed.DecodedPages(strGrey);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(kv::test::ReadPnm(bed.OutFolder() / "page1.pnm"), expected[0]);
    EXPECT_EQ(kv::test::CSaneTestBed::FilesIn(scanner.Mailbox("001")),
              (std::vector<std::string>{"a-junk.tif", "b-grey.tif"}));
    EXPECT_TRUE(kv::test::CSaneTestBed::FilesIn(bed.SaveFolder()).empty());
}

}  // namespace
