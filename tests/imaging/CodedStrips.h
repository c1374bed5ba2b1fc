// Encoders for hand-made coded strips: TIFF's LZW (or any sequence of codes), PackBits,
// Deflate through zlib, and horizontal differencing.  Tests use them to build both good
// strips and broken ones.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace kv::test {

// Codes written most significant bit first, each with its own width.
class CCodeWriter {
public:
    CCodeWriter& Code(uint32_t nCode, int nWidth)
    {
        for (int i = nWidth - 1; i >= 0; --i) {
            if (m_nBits % 8 == 0) {
                m_bytes.push_back(0);
            }
            if (((nCode >> i) & 1) != 0) {
                m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_nBits % 8));
            }
            ++m_nBits;
        }
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_nBits = 0;
};

// LZW as libtiff writes it: Clear first, codes widening one entry early, Clear again when
// the table is full, End of Information last.
inline std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& data)
{
    CCodeWriter out;
    std::map<std::pair<int, uint8_t>, int> table;
    int nWidth = 9;
    int nNext = 258;
    out.Code(256, nWidth);
    auto added = [&] {
        ++nNext;
        if (nNext == 4094) {
            out.Code(256, nWidth);
            table.clear();
            nNext = 258;
            nWidth = 9;
        } else if (nNext > (1 << nWidth) - 1) {
            ++nWidth;
        }
    };
    int nString = -1;
    for (uint8_t n : data) {
        if (nString < 0) {
            nString = n;
            continue;
        }
        const auto it = table.find({nString, n});
        if (it != table.end()) {
            nString = it->second;
            continue;
        }
        out.Code(static_cast<uint32_t>(nString), nWidth);
        table[{nString, n}] = nNext;
        added();
        nString = n;
    }
    if (nString >= 0) {
        out.Code(static_cast<uint32_t>(nString), nWidth);
        added();
    }
    out.Code(257, nWidth);
    return out.Bytes();
}

// PackBits with repeats for runs of three or more and literals otherwise.
inline std::vector<uint8_t> PackBitsEncode(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < data.size()) {
        size_t nRun = 1;
        while (i + nRun < data.size() && nRun < 128 && data[i + nRun] == data[i]) {
            ++nRun;
        }
        if (nRun >= 3) {
            out.push_back(static_cast<uint8_t>(257 - nRun));
            out.push_back(data[i]);
            i += nRun;
            continue;
        }
        size_t nLiteral = 0;
        while (i + nLiteral < data.size() && nLiteral < 128 &&
               !(i + nLiteral + 2 < data.size() && data[i + nLiteral] == data[i + nLiteral + 1] &&
                 data[i + nLiteral] == data[i + nLiteral + 2])) {
            ++nLiteral;
        }
        out.push_back(static_cast<uint8_t>(nLiteral - 1));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                   data.begin() + static_cast<std::ptrdiff_t>(i + nLiteral));
        i += nLiteral;
    }
    return out;
}

inline std::vector<uint8_t> DeflateEncode(const std::vector<uint8_t>& data)
{
    uLongf nSize = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(nSize);
    compress2(out.data(), &nSize, data.data(), static_cast<uLong>(data.size()), 6);
    out.resize(nSize);
    return out;
}

// Horizontal differencing of rows of nRowBytes with nSamples samples per pixel.
inline std::vector<uint8_t> Difference(std::vector<uint8_t> rows, size_t nRowBytes, size_t nSamples)
{
    for (size_t nStart = 0; nStart < rows.size(); nStart += nRowBytes) {
        for (size_t i = std::min(nStart + nRowBytes, rows.size()) - 1; i >= nStart + nSamples && i < rows.size(); --i) {
            rows[i] = static_cast<uint8_t>(rows[i] - rows[i - nSamples]);
        }
    }
    return rows;
}

}  // namespace kv::test
