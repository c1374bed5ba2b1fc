// Writing decoded rows as PNM: P4 for Bilevel, P5 for Gray8, P6 for Rgb24 and Palette8.
#pragma once

#include "imaging/ImageModel.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kv::tools {

class CPnmWriter {
public:
    // Opens strPath and writes the header for an image of that format; throws
    // std::runtime_error when the file cannot be written.
    CPnmWriter(const std::string& strPath, int32_t nWidth, int32_t nHeight, const kv::imaging::ImageFormat& format);
    CPnmWriter(const CPnmWriter&) = delete;
    CPnmWriter& operator=(const CPnmWriter&) = delete;
    ~CPnmWriter();

    // One packed library row (canonical sense: 0 is black).
    void WriteRow(const uint8_t* pRow);
    // Flushes and closes; throws std::runtime_error on a write error.
    void Close();

private:
    std::FILE* m_pFile = nullptr;
    int32_t m_nWidth;
    kv::imaging::ImageFormat m_format;
    std::vector<uint8_t> m_row;
};

}  // namespace kv::tools
