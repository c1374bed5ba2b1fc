/*
 * Turns packed image rows into a binary PNM file, one row at a time. The constructor opens the
 * file, picks the header from the pixel type and sizes a single row buffer; WriteRow converts its
 * input into that buffer and appends it. Rows must come from top to bottom and match the height in
 * the header, since the writer does not count them. Close reports late write errors by throwing,
 * while the destructor closes the file without a word.
 */
#include "PnmWriter.h"

#include <algorithm>
#include <stdexcept>

namespace kv::tools {

using kv::imaging::Bilevel;
using kv::imaging::ColorTable;
using kv::imaging::Gray8;
using kv::imaging::ImageFormat;
using kv::imaging::Palette8;
using kv::imaging::Rgb24;
using kv::imaging::RgbEntry;

CPnmWriter::CPnmWriter(const std::string& strPath, int32_t nWidth, int32_t nHeight, const ImageFormat& format)
    : m_nWidth(nWidth), m_format(format)
{
    m_pFile = std::fopen(strPath.c_str(), "wb");
    if (m_pFile == nullptr) {
        throw std::runtime_error("cannot write " + strPath);
    }
    const char* szMagic = "P6";
    size_t nRowBytes = static_cast<size_t>(nWidth) * 3;
    switch (format.nPixelType) {
    case Bilevel:
        szMagic = "P4";
        // Rounds up to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes.
        nRowBytes = (static_cast<size_t>(nWidth) + 7) / 8;
        break;
    case Gray8:
        szMagic = "P5";
        nRowBytes = static_cast<size_t>(nWidth);
        break;
    case Rgb24:
    case Palette8: break;
    default: throw std::runtime_error("pixel type without a PNM form");
    }
    m_row.resize(nRowBytes);
    if (format.nPixelType == Gray8 || format.nPixelType == Rgb24 || format.nPixelType == Palette8) {
        std::fprintf(m_pFile, "%s\n%d %d\n255\n", szMagic, nWidth, nHeight);
    } else {
        // PBM samples are single bits, so its header has no line for a maximum value.
        std::fprintf(m_pFile, "%s\n%d %d\n", szMagic, nWidth, nHeight);
    }
}

CPnmWriter::~CPnmWriter()
{
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
    }
}

void CPnmWriter::WriteRow(const uint8_t* pRow)
{
    switch (m_format.nPixelType) {
    case Bilevel:
        // PBM's own sense is 1 for black.
        for (size_t i = 0; i < m_row.size(); ++i) {
            m_row[i] = static_cast<uint8_t>(~pRow[i]);
        }
        if (m_nWidth % 8 != 0) {
            // Clears the padding bits, which the inversion may have set. For a width of 10, 0xFF00
            // >> 2 is 0x3FC0, and its low byte 0xC0 keeps the two leftmost pixels.
            m_row.back() &= static_cast<uint8_t>(0xFF00 >> (m_nWidth % 8));
        }
        break;
    case Palette8: {
        const ColorTable* pTable = m_format.pColorTable.get();
        for (int32_t x = 0; x < m_nWidth; ++x) {
            const uint8_t n = pRow[x];
            RgbEntry entry{n, n, n};
            if (pTable != nullptr) {
                // Without a table the index itself serves as the gray level; with one, an index
                // past its end becomes black instead of reading outside it.
                entry = n < static_cast<size_t>(pTable->Count()) ? pTable->Entry(n) : RgbEntry{0, 0, 0};
            }
            m_row[3 * static_cast<size_t>(x)] = entry.nRed;
            m_row[3 * static_cast<size_t>(x) + 1] = entry.nGreen;
            m_row[3 * static_cast<size_t>(x) + 2] = entry.nBlue;
        }
        break;
    }
    default: std::copy(pRow, pRow + m_row.size(), m_row.begin()); break;
    }
    if (std::fwrite(m_row.data(), 1, m_row.size(), m_pFile) != m_row.size()) {
        throw std::runtime_error("write error");
    }
}

void CPnmWriter::Close()
{
    if (m_pFile == nullptr) {
        return;
    }
    const bool bOk = std::fflush(m_pFile) == 0 && std::ferror(m_pFile) == 0;
    const bool bClosed = std::fclose(m_pFile) == 0;
    // Cleared before the throw, so that the destructor does not close the same file again and a
    // second Close does nothing.
    m_pFile = nullptr;
    if (!bOk || !bClosed) {
        throw std::runtime_error("write error");
    }
}

}  // namespace kv::tools
