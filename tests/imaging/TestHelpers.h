// Helpers shared by the image library tests.
#pragma once

#include "imaging/ImageBuffer.h"
#include "imaging/MemoryFile.h"
#include "imaging/tiff/TiffImageFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv::test {

// A memory file holding a copy of the bytes, open for reading.
inline std::unique_ptr<kv::imaging::CMemoryFile> MemoryFileOf(const std::vector<uint8_t>& bytes)
{
    auto pFile = std::make_unique<kv::imaging::CMemoryFile>(bytes.size());
    pFile->Open(kv::imaging::OpenMode::ReadWrite);
    pFile->Write(bytes.data(), bytes.size());
    pFile->Seek(0, kv::imaging::SeekOrigin::Begin);
    return pFile;
}

// Reads the image's whole current page in bands of nBandRows rows; answers the packed rows.
inline std::vector<uint8_t> ReadAllRows(kv::imaging::CTiffImageFile& image, int32_t nBandRows = 8)
{
    using kv::imaging::CImageBuffer;
    using kv::imaging::ImageBounds;
    using kv::imaging::ImageFormat;
    using kv::imaging::ImageRegion;
    ImageBounds bounds;
    image.GetBounds(bounds);
    const int32_t nRowBytes = image.RowBytes(bounds.nRight, [&] {
        ImageFormat f;
        image.GetFormat(f);
        return f.nPixelType;
    }());
    std::vector<uint8_t> rows;
    for (int32_t nTop = 0; nTop < bounds.nBottom; nTop += nBandRows) {
        const int32_t nBottom = std::min(nTop + nBandRows, bounds.nBottom);
        CImageBuffer band(ImageRegion{bounds.nRight, bounds.nBottom, 0, nTop, bounds.nRight, nBottom});
        image.ReadRegion(band);
        rows.insert(rows.end(), band.Pixels(), band.Pixels() + static_cast<size_t>(nRowBytes) * (nBottom - nTop));
    }
    return rows;
}

// Appends bits written as '0'/'1' characters (others ignored); Bytes() pads with zeros.
class CBitWriter {
public:
    CBitWriter& Bits(const std::string& strBits)
    {
        for (char c : strBits) {
            if (c == '0' || c == '1') {
                if (m_nBits % 8 == 0) {
                    m_bytes.push_back(0);
                }
                if (c == '1') {
                    m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_nBits % 8));
                }
                ++m_nBits;
            }
        }
        return *this;
    }
    CBitWriter& Eol() { return Bits("000000000001"); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_nBits = 0;
};

}  // namespace kv::test
