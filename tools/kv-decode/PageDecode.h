// kv-decode's TIFF side: page information and page decoding through the image library.
#pragma once

#include <cstdint>
#include <string>

namespace kv::tools {

// One line per page: size, pixel type, compression, resolution.  Answers the exit code.
int PrintTiffInfo(const std::string& strInput);
// Decodes page nPage (from 0) in bands of nBandRows rows into the PNM file strOutput; with
// bFaxDiagnostics the fax decoder's lines about bad code words go to standard error.
int DecodeTiffPage(const std::string& strInput, int32_t nPage, int32_t nBandRows, const std::string& strOutput,
                   bool bFaxDiagnostics = true);
// Prints the exception being handled ("error <code>: <message>") on standard error and
// answers the exit code; call it from a catch block.
int ReportCurrentException();
// The name of a pixel type code ("Bilevel", ...).
const char* PixelTypeName(int32_t nType);

}  // namespace kv::tools
