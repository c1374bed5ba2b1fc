#include "imaging/tiff/DeflateDecoder.h"

#include <algorithm>
#include <limits>
#include <new>

namespace kv::imaging {

CDeflateDecoder::CDeflateDecoder(const uint8_t* pData, size_t nCount)
{
    // zlib reads the input through a non-const pointer but never writes it.
    m_stream.next_in = const_cast<Bytef*>(pData);
    m_stream.avail_in = static_cast<uInt>(std::min<size_t>(nCount, std::numeric_limits<uInt>::max()));
    if (inflateInit(&m_stream) != Z_OK) {
        throw std::bad_alloc();
    }
}

CDeflateDecoder::~CDeflateDecoder() { inflateEnd(&m_stream); }

void CDeflateDecoder::Restart(const uint8_t* pData, size_t nCount)
{
    inflateReset(&m_stream);
    m_stream.next_in = const_cast<Bytef*>(pData);
    m_stream.avail_in = static_cast<uInt>(std::min<size_t>(nCount, std::numeric_limits<uInt>::max()));
    m_bEnded = false;
}

size_t CDeflateDecoder::Decode(uint8_t* pOut, size_t nBytes)
{
    size_t nDone = 0;
    while (nDone < nBytes && !m_bEnded) {
        const auto nAsk = static_cast<uInt>(std::min<size_t>(nBytes - nDone, std::numeric_limits<uInt>::max()));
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

}  // namespace kv::imaging
