// Huffman decoding of 8 x 8 blocks, restart markers and the spill streams of separate scans.
#include "imaging/jpeg/JpegBitReader.h"
#include "imaging/jpeg/JpegCodec.h"
#include "imaging/jpeg/JpegErrors.h"
#include "imaging/jpeg/JpegTables.h"

#include <cstring>

namespace kv::jpeg {

namespace {

// Sums wrap instead of overflowing on hostile data.
inline int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int16_t Dequantise(int32_t nValue, int16_t nQuant)
{
    return static_cast<int16_t>(static_cast<uint32_t>(nValue) * static_cast<uint32_t>(nQuant));
}

template <bool kReference>
bool DecodeBlockInto(JpegComponent& c, int16_t* __restrict pCoef, bool& bHasAc)
{
    CodecStream& s = *c.pStream;
    const int16_t* pQ = c.pQuant->values.data();
    const int16_t* pQz = c.pQuant->zigZag.data();

    int32_t nDifference = 0;
    bool bDone = false;
    if constexpr (!kReference) {
        if (s.m_nBitCount < HuffmanTable::kLookBits)
            FastFill(s);
        // A short category code with its magnitude bits: one look-up (the AC table's entries
        // read a category below 16 as run 0 and size; a DC difference is never more).
        const HuffmanTable::AcEntry& e = c.pDc->acLookup[FastPeek(s, HuffmanTable::kLookBits)];
        if (e.nBits != 0 && e.nRun == 0) {
            s.m_nBitCount -= e.nBits;
            nDifference = e.nValue;
            bDone = true;
        }
    }
    if (!bDone) {
        const int nCategory = kReference ? RefDecodeSymbol(s, *c.pDc) : FastDecodeSymbol(s, *c.pDc);
        if (nCategory < 0)
            return false;
        if (nCategory > 16)
            return JpegFail(kJpegErrBadHuffmanCode);
        const uint32_t dwBits = kReference ? RefReadBits(s, nCategory) : FastReadBits(s, nCategory);
        nDifference = Extend(dwBits, nCategory);
    }
    c.nDcPredictor = WrapAdd(c.nDcPredictor, nDifference);
    pCoef[0] = Dequantise(c.nDcPredictor, pQ[0]);

    for (int k = 1; k < 64;) {
        if constexpr (!kReference) {
            if (s.m_nBitCount < 31)
                FastFill(s);
            // A short code with its magnitude bits: one look-up.
            const HuffmanTable::AcEntry& e = c.pAc->acLookup[FastPeek(s, HuffmanTable::kLookBits)];
            if (e.nBits != 0) {
                s.m_nBitCount -= e.nBits;
                if (e.nValue == 0) {
                    if (e.nRun != 15)
                        break;
                    k += 16;
                    continue;
                }
                k += e.nRun;
                if (k > 63)
                    return JpegFail(kJpegErrBadHuffmanCode);
                pCoef[kZigZagToNatural[static_cast<size_t>(k)]] = Dequantise(e.nValue, pQz[k]);
                bHasAc = true;
                ++k;
                continue;
            }
        }
        const int nRs = kReference ? RefDecodeSymbol(s, *c.pAc) : FastDecodeSymbol(s, *c.pAc);
        if (nRs < 0)
            return false;
        const int nRun = nRs >> 4;
        const int nSize = nRs & 15;
        if (nSize == 0) {
            if (nRun != 15)
                break;  // end of block
            k += 16;
            continue;
        }
        k += nRun;
        if (k > 63)
            return JpegFail(kJpegErrBadHuffmanCode);
        const uint32_t dwValue = kReference ? RefReadBits(s, nSize) : FastReadBits(s, nSize);
        const int nNatural = kZigZagToNatural[static_cast<size_t>(k)];
        pCoef[nNatural] = Dequantise(Extend(dwValue, nSize), pQ[nNatural]);
        bHasAc = true;
        ++k;
    }
    return true;
}

// The fast reader's accumulator while one block is decoded: in locals (registers), and
// left-aligned, so that the next bits are always the top ones and a look-up needs no
// variable shift.  Brought back into the stream's fields around every slow path.
class CLocalBits {
public:
    explicit CLocalBits(CodecStream& s) : m_s(s) { Load(); }
    void Load()
    {
        m_nBits = m_s.m_nBitCount;
        m_qwLeft = m_nBits == 0 ? 0 : m_s.m_qwBitBuffer << (64 - m_nBits);
        m_pCurrent = m_s.m_pCurrent;
    }
    void Store()
    {
        m_s.m_qwBitBuffer = m_nBits == 0 ? 0 : m_qwLeft >> (64 - m_nBits);
        m_s.m_nBitCount = m_nBits;
        m_s.m_pCurrent = const_cast<uint8_t*>(m_pCurrent);
    }
    // At least nWanted bits held afterwards (at most 31 wanted), as FastFill brings them.
    [[gnu::always_inline]] void Need(int nWanted)
    {
        if (m_nBits >= nWanted)
            return;
        if (m_s.m_nKind != StreamKind::File && !m_s.m_bAtMarker && m_s.m_pMemEnd - m_pCurrent >= 8) {
            uint64_t qwNext = 0;
            std::memcpy(&qwNext, m_pCurrent, sizeof qwNext);
            const uint64_t qwInverted = ~qwNext;
            if (((qwInverted - 0x0101010101010101u) & ~qwInverted & 0x8080808080808080u) == 0) {
                // Eight bytes without 0xFF: as many whole ones as the accumulator takes.
                const int nBytes = (64 - m_nBits) >> 3;
                const uint64_t qwBig = ByteSwap64(qwNext);
                const uint64_t qwTaken = nBytes == 8 ? qwBig : qwBig >> (64 - 8 * nBytes);
                m_qwLeft |= qwTaken << (64 - m_nBits - 8 * nBytes);
                m_pCurrent += nBytes;
                m_nBits += 8 * nBytes;
                return;
            }
        }
        Store();
        FastFill(m_s);
        Load();
    }
    [[gnu::always_inline]] uint32_t Peek() const
    {
        return static_cast<uint32_t>(m_qwLeft >> (64 - HuffmanTable::kLookBits));
    }
    [[gnu::always_inline]] void Skip(int n)
    {
        m_qwLeft <<= n;
        m_nBits -= n;
    }

private:
    CodecStream& m_s;
    uint64_t m_qwLeft = 0;
    int m_nBits = 0;
    const uint8_t* m_pCurrent = nullptr;
};

// The fast reader's block decoding.  Takes exactly the bits the reference takes.
bool DecodeBlockFast(JpegComponent& c, int16_t* __restrict pCoef, bool& bHasAc)
{
    CodecStream& s = *c.pStream;
    const int16_t* pQz = c.pQuant->zigZag.data();
    const HuffmanTable::AcEntry* pAcLook = c.pAc->acLookup;
    CLocalBits bits(s);

    int32_t nDifference = 0;
    bits.Need(HuffmanTable::kLookBits);
    const HuffmanTable::AcEntry eDc = c.pDc->acLookup[bits.Peek()];
    if (eDc.nBits != 0 && eDc.nRun == 0) {
        bits.Skip(eDc.nBits);
        nDifference = eDc.nValue;
    } else {
        bits.Store();
        const int nCategory = FastDecodeSymbol(s, *c.pDc);
        if (nCategory < 0)
            return false;
        if (nCategory > 16)
            return JpegFail(kJpegErrBadHuffmanCode);
        nDifference = Extend(FastReadBits(s, nCategory), nCategory);
        bits.Load();
    }
    c.nDcPredictor = WrapAdd(c.nDcPredictor, nDifference);
    pCoef[0] = Dequantise(c.nDcPredictor, pQz[0]);

    bool bAc = false;
    for (int k = 1; k < 64;) {
        bits.Need(31);
        const HuffmanTable::AcEntry e = pAcLook[bits.Peek()];
        if (e.nBits != 0) {
            bits.Skip(e.nBits);
            if (e.nValue == 0) {
                if (e.nRun != 15)
                    break;
                k += 16;
                continue;
            }
            k += e.nRun;
            if (k > 63) {
                bits.Store();
                return JpegFail(kJpegErrBadHuffmanCode);
            }
            pCoef[kZigZagToNatural[static_cast<size_t>(k)]] = Dequantise(e.nValue, pQz[k]);
            bAc = true;
            ++k;
            continue;
        }
        bits.Store();
        const int nRs = FastDecodeSymbol(s, *c.pAc);
        if (nRs < 0)
            return false;
        const int nRun = nRs >> 4;
        const int nSize = nRs & 15;
        if (nSize == 0) {
            bits.Load();
            if (nRun != 15)
                break;
            k += 16;
            continue;
        }
        k += nRun;
        if (k > 63)
            return JpegFail(kJpegErrBadHuffmanCode);
        const uint32_t dwValue = FastReadBits(s, nSize);
        bits.Load();
        pCoef[kZigZagToNatural[static_cast<size_t>(k)]] = Dequantise(Extend(dwValue, nSize), pQz[k]);
        bAc = true;
        ++k;
    }
    bits.Store();
    bHasAc = bAc;
    return true;
}

template <bool kReference>
bool DecodeBlockWith(JpegComponent& c, int16_t* pCoef, bool& bHasAc)
{
    bHasAc = false;
    // Kept in a local while decoding: a store through the reference could alias the stream's
    // own flags and would make the compiler reload them for every coefficient.
    bool bAc = false;
    const bool bOk = DecodeBlockInto<kReference>(c, pCoef, bAc);
    bHasAc = bAc;
    return bOk;
}

}  // namespace

bool CJpegCodec::DecodeBlock(JpegComponent& c, int16_t* pCoef, bool& bHasAc)
{
    if (m_bReference)
        return DecodeBlockWith<true>(c, pCoef, bHasAc);
    bHasAc = false;
    return DecodeBlockFast(c, pCoef, bHasAc);
}

bool CJpegCodec::VerifyRestart(JpegComponent& c)
{
    CodecStream& s = *c.pStream;
    DropBits(s);
    const int nFirst = s.StreamGetc();
    const int nSecond = s.StreamGetc();
    if (nFirst != 0xFF || nSecond != 0xD0 + c.nExpectedRestart)
        return JpegFail(kJpegErrRestartMarker);
    c.nExpectedRestart = static_cast<uint8_t>((c.nExpectedRestart + 1) & 7);
    c.wRestartCountdown = c.wRestartInterval;
    return true;
}

bool CJpegCodec::CountDownRestart(JpegComponent& c)
{
    if (c.wRestartInterval == 0)
        return true;
    if (c.wRestartCountdown == 0) {
        if (!VerifyRestart(c))
            return false;
        c.nDcPredictor = 0;
    }
    --c.wRestartCountdown;
    return true;
}

bool CJpegCodec::DecodeMcu(McuBlocks& blocks)
{
    const bool bInterleaved = m_nInterleaved != 0;
    if (bInterleaved && m_wRestartInterval != 0) {
        JpegComponent& c0 = m_components[0];
        if (c0.wRestartCountdown == 0) {
            if (!VerifyRestart(c0))
                return false;
            for (JpegComponent& c : m_components)
                c.nDcPredictor = 0;
        }
        --c0.wRestartCountdown;
    }
    // Block by block with a fixed size: the compiler writes the zeros inline.
    for (int b = 0; b < m_wBlocksPerMcu && b < kMaxBlocksPerMcu; ++b)
        std::memset(blocks.coef[b], 0, sizeof blocks.coef[b]);
    for (int b = 0; b < m_wBlocksPerMcu; ++b) {
        const McuBlock& block = m_mcuBlocks[static_cast<size_t>(b)];
        JpegComponent& c = m_components[block.nComponent];
        blocks.bHasAc[b] = false;
        if (!bInterleaved) {
            // A separate scan holds only the blocks that cover the component's samples.
            const int32_t nColumn = m_nMcuColumn * c.nH + block.nBlockColumn;
            const int32_t nRowIndex = m_nMcuRow * c.nV + block.nBlockRow;
            if (nColumn >= c.nScanBlocksPerRow || nRowIndex >= c.nScanBlockRows)
                continue;
        }
        if (block.bFromStream != 0) {
            if (!bInterleaved && !CountDownRestart(c))
                return false;
            if (!DecodeBlock(c, blocks.coef[b], blocks.bHasAc[b]))
                return false;
        } else {
            uint8_t* pTarget = reinterpret_cast<uint8_t*>(blocks.coef[b]);
            if (!c.pSpill || c.pSpill->StreamRead(pTarget, 128) != 128)
                return JpegFail(kJpegErrCannotRead);
            blocks.bHasAc[b] = true;
        }
    }
    return true;
}

bool CJpegCodec::BeginDecodeBand()
{
    if (m_nInterleaved != 0 || m_nVmax < 2)
        return true;
    for (int i = 0; i < m_wComponents; ++i) {
        JpegComponent& c = m_components[static_cast<size_t>(i)];
        if (c.nV < 2 || !c.pSpill)
            continue;
        if (c.pSpill->StreamSeek(0, kSeekFromStart) != 0)
            return false;
        // The component's first block row of this band precedes its second one in the data.
        if (m_nMcuRow * c.nV < c.nScanBlockRows) {
            for (int32_t j = 0; j < c.nScanBlocksPerRow; ++j) {
                int16_t coef[64] = {};
                bool bHasAc = false;
                if (!CountDownRestart(c) || !DecodeBlock(c, coef, bHasAc))
                    return false;
                if (c.pSpill->StreamWrite(reinterpret_cast<const uint8_t*>(coef), 128) != 128)
                    return JpegFail(kJpegErrCannotWrite);
            }
        }
        if (c.pSpill->StreamSeek(0, kSeekFromStart) != 0)
            return false;
    }
    return true;
}

bool CJpegCodec::EndDecode()
{
    for (int i = 0; i < kMaxComponents; ++i) {
        JpegComponent& c = m_components[static_cast<size_t>(i)];
        if (i > 0)
            c.pClone.reset();
        c.pSpill.reset();
        if (!c.pClone)
            c.pStream = m_pMainStream;
    }
    return true;
}

}  // namespace kv::jpeg
