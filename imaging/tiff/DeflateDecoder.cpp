#include "imaging/tiff/DeflateDecoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <limits>
#include <new>

namespace kv::imaging {
namespace {

// zlib counts in uInt, libdeflate in size_t; a larger strip goes to zlib in steps.
constexpr size_t kMaxZlibCount = std::numeric_limits<uInt>::max();

}  // namespace

void CDeflateDecoder::FreeDecompressor::operator()(libdeflate_decompressor* p) const
{
    libdeflate_free_decompressor(p);
}

CDeflateDecoder::CDeflateDecoder(const uint8_t* pData, size_t nCount)
    : m_pData(pData), m_nCount(nCount), m_pWhole(libdeflate_alloc_decompressor())
{
    if (m_pWhole == nullptr || inflateInit(&m_stream) != Z_OK) {
        throw std::bad_alloc();
    }
    Restart(pData, nCount);
}

CDeflateDecoder::~CDeflateDecoder()
{
    inflateEnd(&m_stream);
}

void CDeflateDecoder::Restart(const uint8_t* pData, size_t nCount)
{
    m_pData = pData;
    m_nCount = nCount;
    inflateReset(&m_stream);
    // zlib reads the input through a non-const pointer but never writes it.
    m_stream.next_in = const_cast<Bytef*>(pData);
    m_stream.avail_in = static_cast<uInt>(std::min(nCount, kMaxZlibCount));
    m_bStarted = false;
    m_bEnded = false;
}

bool CDeflateDecoder::InflateWhole(uint8_t* pOut, size_t nBytes, size_t& nDone)
{
    const libdeflate_result eResult =
        libdeflate_zlib_decompress(m_pWhole.get(), m_pData, m_nCount, pOut, nBytes, &nDone);
    if (eResult == LIBDEFLATE_INSUFFICIENT_SPACE) {
        m_bPiecewise = true;
    }
    return eResult == LIBDEFLATE_SUCCESS;
}

size_t CDeflateDecoder::InflateStream(uint8_t* pOut, size_t nBytes)
{
    size_t nDone = 0;
    while (nDone < nBytes && !m_bEnded) {
        const auto nAsk = static_cast<uInt>(std::min(nBytes - nDone, kMaxZlibCount));
        m_stream.next_out = pOut + nDone;
        m_stream.avail_out = nAsk;
        const int nResult = inflate(&m_stream, Z_NO_FLUSH);
        nDone += nAsk - m_stream.avail_out;
        // The end of the stream, damaged data and data that stop short all end the strip.
        if (nResult != Z_OK) {
            m_bEnded = true;
        }
    }
    return nDone;
}

size_t CDeflateDecoder::Decode(uint8_t* pOut, size_t nBytes)
{
    if (!m_bStarted && !m_bEnded) {
        m_bStarted = true;
        size_t nDone = 0;
        if (nBytes > 0 && !m_bPiecewise && InflateWhole(pOut, nBytes, nDone)) {
            m_bEnded = true;
            return nDone;
        }
    }
    return InflateStream(pOut, nBytes);
}

}  // namespace kv::imaging
