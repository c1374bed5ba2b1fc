/*
 * Decodes one JPEG file held wholly in memory and writes it as a PNM file, band by band. The
 * header is read first because its bounds and format set up the writer; then each band is decoded
 * into its own buffer and its rows are written from top to bottom. Failures inside the function
 * are thrown and turned into the exit code by ReportCurrentException.
 */
#include "JpegStream.h"

#include "imaging/ImageBuffer.h"
#include "imaging/LibraryBlock.h"
#include "imaging/MemoryFile.h"
#include "imaging/jpeg/JpegImageFile.h"

#include "PageDecode.h"
#include "PnmWriter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace kv::tools {

using kv::imaging::CImageBuffer;
using kv::imaging::CJpegImageFile;
using kv::imaging::CMemoryFile;
using kv::imaging::ImageBounds;
using kv::imaging::ImageFormat;
using kv::imaging::kDpi72;
using kv::imaging::kMaxBlockBytes;

int DecodeJpegStream(const std::string& strInput, const std::string& strOutput, int32_t nBandRows)
{
    try {
        // The stream is read from memory, as the data source reads every JPEG strip.
        std::ifstream in(strInput, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open " + strInput);
        in.seekg(0, std::ios::end);
        const std::streamoff nSize = in.tellg();
        // tellg answers -1 on failure, which must be caught before the cast to unsigned below.
        if (nSize < 0)
            throw std::runtime_error("cannot tell the size of " + strInput);
        if (static_cast<uint64_t>(nSize) > kMaxBlockBytes)
            throw std::runtime_error("input too large: " + strInput);
        in.seekg(0, std::ios::beg);
        std::vector<uint8_t> data(static_cast<size_t>(nSize));
        if (!in.read(reinterpret_cast<char*>(data.data()), nSize))
            throw std::runtime_error("cannot read " + strInput);
        CMemoryFile file;
        // data is declared before file and image, so it is destroyed after both of them.
        file.Attach(data.data(), data.size());

        CJpegImageFile image(kDpi72, kDpi72);
        image.SetOption(1);  // bands of any height, whatever the stream's band height
        image.ReadHeader(file);
        ImageBounds bounds;
        ImageFormat format;
        image.GetBounds(bounds);
        image.GetFormat(format);
        CPnmWriter writer(strOutput, bounds.nRight, bounds.nBottom, format);
        // A height of 0 or less becomes 1, so the loop moves forward. With 100 rows and bands of
        // 40, the bands are 0-40, 40-80 and 80-100.
        const int32_t nBand = std::max(1, nBandRows);
        for (int32_t nTop = 0; nTop < bounds.nBottom; nTop += nBand) {
            const int32_t nBottom = std::min(bounds.nBottom, nTop + nBand);
            CImageBuffer buffer({bounds.nRight, bounds.nBottom, 0, nTop, bounds.nRight, nBottom});
            image.ReadRegion(buffer);
            // Buffer rows count from the top of the band, not of the page.
            for (int32_t r = 0; r < nBottom - nTop; ++r)
                writer.WriteRow(buffer.Row(r));
        }
        // Closed inside the try, so that an exception from it is reported too.
        writer.Close();
        return 0;
    } catch (...) {
        return ReportCurrentException();
    }
}

}  // namespace kv::tools
