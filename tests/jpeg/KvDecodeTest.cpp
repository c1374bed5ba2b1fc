// kv-decode end to end: JPEG streams written by cjpeg (--jpeg) and JPEG TIFF pages written by
// tiffcp and ImageMagick decode within the tolerance of djpeg's accurate integer output.
#include "JpegTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kv::jpeg {
namespace {

using namespace test;

// A PGM/PPM file as written by kv-decode or djpeg.
Picture ReadPnm(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::string strMagic;
    int nWidth = 0, nHeight = 0, nMax = 0;
    in >> strMagic >> nWidth >> nHeight >> nMax;
    // The maximum value is followed by one whitespace byte, which formatted extraction leaves in
    // the stream. It has to be taken here, or all samples would be shifted by one byte.
    in.get();
    Picture p{nWidth, nHeight, strMagic == "P5" ? 1 : 3, {}};
    p.samples.resize(static_cast<size_t>(nWidth) * nHeight * p.nComponents);
    in.read(reinterpret_cast<char*>(p.samples.data()), static_cast<std::streamsize>(p.samples.size()));
    return p;
}

// A negative nMaxDifference marks a stream that kv-decode has to refuse, and dMinPsnr is then not
// looked at. bTiff picks the file extension, the kv-decode option and the reference decoder.
struct ToolCase {
    const char* pszName;
    int32_t nWidth, nHeight, nComponents;
    const char* pszWriter;  // %IN% (a PNM) and %OUT% are replaced
    bool bTiff;
    int nMaxDifference;
    double dMinPsnr;
};

// The two limits work together: subsampled cjpeg cases let single samples differ by 40, but the
// PSNR floor keeps such samples rare. For grey, 55 dB is a mean squared error of about 0.2, so
// about one sample in five may be off by one.
const ToolCase kToolCases[] = {
    {"CjpegGrey", 17, 33, 1, "cjpeg -grayscale -outfile %OUT% %IN%", false, 1, 55},
    {"Cjpeg444", 17, 33, 3, "cjpeg -sample 1x1 -outfile %OUT% %IN%", false, 3, 50},
    {"Cjpeg422", 64, 40, 3, "cjpeg -sample 2x1 -outfile %OUT% %IN%", false, 40, 40},
    {"Cjpeg420", 17, 33, 3, "cjpeg -sample 2x2 -outfile %OUT% %IN%", false, 40, 38},
    {"Cjpeg420Restart", 90, 50, 3, "cjpeg -sample 2x2 -restart 1 -outfile %OUT% %IN%", false, 40, 40},
    {"CjpegProgressiveRefused", 16, 16, 3, "cjpeg -progressive -outfile %OUT% %IN%", false, -1, 0},
    {"TiffcpYcc", 75, 53, 3, "convert %IN% -depth 8 %IN%.tif && tiffcp -c jpeg -r 16 %IN%.tif %OUT%", true, 40, 38},
    {"TiffcpRgb", 75, 53, 3, "convert %IN% -depth 8 %IN%.tif && tiffcp -c jpeg:r -r 16 %IN%.tif %OUT%", true, 2, 50},
    {"TiffcpGrey", 75, 53, 1, "convert %IN% -depth 8 %IN%.tif && tiffcp -c jpeg -r 8 %IN%.tif %OUT%", true, 1, 55},
    {"ImageMagick", 75, 53, 3, "convert %IN% -compress jpeg %OUT%", true, 2, 50},
};

std::string Replaced(std::string str, const std::string& strFrom, const std::string& strTo)
{
    // The search goes on behind the inserted text, so a replacement that contains strFrom is not
    // replaced again. strFrom must not be empty, as it would match at each position and the loop
    // would not end.
    for (size_t n = str.find(strFrom); n != std::string::npos; n = str.find(strFrom, n + strTo.size()))
        str.replace(n, strFrom.size(), strTo);
    return str;
}

class KvDecode : public ::testing::TestWithParam<ToolCase> { };

TEST_P(KvDecode, DecodesWithinTolerance)
{
    const ToolCase& c = GetParam();
    CTempFolder folder;
    const std::string strIn = folder.File(c.nComponents == 1 ? "in.pgm" : "in.ppm");
    WritePnm(strIn, MakePicture(c.nWidth, c.nHeight, c.nComponents, 2));
    const std::string strEncoded = folder.File(c.bTiff ? "page.tif" : "page.jpg");
    const std::string strWriter = Replaced(Replaced(c.pszWriter, "%IN%", strIn), "%OUT%", strEncoded);
    ASSERT_EQ(RunCommand(strWriter), 0) << strWriter;
    const std::string strOurs = folder.File("ours.pnm");
    // Seven rows per band do not line up with JPEG's 8-row blocks, so band edges fall inside
    // blocks. stderr goes to a file for the refused case to examine.
    const std::string strDecode = std::string(KV_DECODE_PATH) + (c.bTiff ? " --quiet " : " --jpeg ") + strEncoded +
        " --band-rows 7 -o " + strOurs + " 2>" + folder.File("stderr.txt");
    const int nStatus = RunCommand(strDecode);
    // A refusal needs both a failing exit status and some message on stderr. The test ends here
    // because there is no picture to compare.
    if (c.nMaxDifference < 0) {
        EXPECT_NE(nStatus, 0);
        EXPECT_NE(ReadFileBytes(folder.File("stderr.txt")).size(), 0u);
        return;
    }
    ASSERT_EQ(nStatus, 0) << strDecode;
    const std::string strOracle = folder.File("oracle.pnm");
    // The reference decodes the same encoded file, not the source picture, so the loss from
    // encoding does not count against the tolerances.
    const std::string strReference = c.bTiff ? "convert " + strEncoded + " -depth 8 " + strOracle
                                             : "djpeg -dct int -outfile " + strOracle + " " + strEncoded;
    ASSERT_EQ(RunCommand(strReference), 0);
    const Difference d = Compare(ReadPnm(strOurs), ReadPnm(strOracle));
    EXPECT_LE(d.nMax, c.nMaxDifference);
    EXPECT_GE(d.dPsnr, c.dMinPsnr);
    std::printf("[kv-decode] %-24s max %3d  PSNR %.1f dB\n", c.pszName, d.nMax, d.dPsnr);
}

// The case name becomes the last part of the test name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Tools, KvDecode, ::testing::ValuesIn(kToolCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

}  // namespace
}  // namespace kv::jpeg
