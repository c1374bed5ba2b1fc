// kv-decode: decodes documents through the image library, for debugging and comparisons.
//
//   kv-decode FILE [--page N] [--band-rows N] -o OUT   page N (from 0) as PNM
//   kv-decode --info FILE                              one line per page
//   kv-decode --jpeg FILE [--band-rows N] -o OUT       a JPEG stream as PNM
#include "JpegStream.h"
#include "PageDecode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fputs("usage: kv-decode FILE [--page N] [--band-rows N] -o OUT\n"
               "       kv-decode --info FILE\n"
               "       kv-decode --jpeg FILE [--band-rows N] -o OUT\n"
               "       (--quiet: no fax diagnostics on standard error)\n",
               stderr);
    return 2;
}

// A whole non-negative decimal number within [nMin, nMax], or -1.
long ParseCount(const char* sz, long nMin, long nMax)
{
    char* pEnd = nullptr;
    const long n = std::strtol(sz, &pEnd, 10);
    if (pEnd == sz || *pEnd != '\0' || n < nMin || n > nMax) {
        return -1;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string strInput;
    std::string strOutput;
    std::string strJpeg;
    bool bInfo = false;
    bool bFaxDiagnostics = true;
    long nPage = 0;
    long nBandRows = 8;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        const bool bHasValue = i + 1 < argc;
        if (strArg == "--info" && bHasValue) {
            bInfo = true;
            strInput = argv[++i];
        } else if (strArg == "--jpeg" && bHasValue) {
            strJpeg = argv[++i];
        } else if (strArg == "--page" && bHasValue) {
            nPage = ParseCount(argv[++i], 0, 1000000);
        } else if (strArg == "--band-rows" && bHasValue) {
            nBandRows = ParseCount(argv[++i], 1, 1 << 20);
        } else if (strArg == "-o" && bHasValue) {
            strOutput = argv[++i];
        } else if (strArg == "--quiet") {
            bFaxDiagnostics = false;
        } else if (!strArg.empty() && strArg[0] != '-' && strInput.empty()) {
            strInput = strArg;
        } else {
            return Usage();
        }
    }
    if (nPage < 0 || nBandRows < 0) {
        return Usage();
    }
    if (!strJpeg.empty()) {
        if (strOutput.empty() || !strInput.empty()) {
            return Usage();
        }
        return kv::tools::DecodeJpegStream(strJpeg, strOutput, static_cast<int32_t>(nBandRows));
    }
    if (bInfo) {
        return strOutput.empty() ? kv::tools::PrintTiffInfo(strInput) : Usage();
    }
    if (strInput.empty() || strOutput.empty()) {
        return Usage();
    }
    return kv::tools::DecodeTiffPage(strInput, static_cast<int32_t>(nPage), static_cast<int32_t>(nBandRows), strOutput,
                                     bFaxDiagnostics);
}
