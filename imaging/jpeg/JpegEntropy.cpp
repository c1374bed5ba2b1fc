// Huffman decoding of 8 x 8 blocks, restart markers and the spill streams of separate scans.
#include "imaging/jpeg/JpegBitReader.h"
#include "imaging/jpeg/JpegCodec.h"
#include "imaging/jpeg/JpegErrors.h"
#include "imaging/jpeg/JpegTables.h"

#include <cstddef>
#include <cstring>

namespace kv::jpeg {

namespace {

// Sums wrap instead of overflowing on hostile data.
inline int32_t WrapAdd(int32_t a, int32_t b)
{
    // Signed overflow is undefined in C++, so the sum is formed in unsigned arithmetic: 2147483647
    // + 1 becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Keeps the low 16 bits of the product. -3 times 16 gives -48, while 4096 times 16 is 65536 and
// gives 0.
inline int16_t Dequantise(int32_t nValue, int16_t nQuant)
{
    return static_cast<int16_t>(static_cast<uint32_t>(nValue) * static_cast<uint32_t>(nQuant));
}

// The reference reader's block decoding.
bool DecodeBlockReference(JpegComponent& c, int16_t* __restrict pCoef, bool& bHasAc)
{
    CodecStream& s = *c.pStream;
    const int16_t* pQ = c.pQuant->values.data();
    const int nCategory = RefDecodeSymbol(s, *c.pDc);
    if (nCategory < 0)
        return false;
    if (nCategory > 16)
        return JpegFail(kJpegErrBadHuffmanCode);
    const int32_t nDifference = Extend(RefReadBits(s, nCategory), nCategory);
    c.nDcPredictor = WrapAdd(c.nDcPredictor, nDifference);
    pCoef[0] = Dequantise(c.nDcPredictor, pQ[0]);

    for (int k = 1; k < 64;) {
        const int nRs = RefDecodeSymbol(s, *c.pAc);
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
        const uint32_t dwValue = RefReadBits(s, nSize);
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
        // Eight-byte loads only from memory and before a marker was met.
        m_pFastEnd = m_s.m_nKind != StreamKind::File && !m_s.m_bAtMarker ? m_s.m_pMemEnd : m_pCurrent;
    }
    void Store()
    {
        m_s.m_qwBitBuffer = m_nBits == 0 ? 0 : m_qwLeft >> (64 - m_nBits);
        m_s.m_nBitCount = m_nBits;
        m_s.m_pCurrent = const_cast<uint8_t*>(m_pCurrent);
    }
    // At least 43 bits held afterwards, 56 or more on the fast path.  Without a branch on the
    // count: the next eight bytes, when none is 0xFF, are placed under the bits held and as
    // many whole bytes as fit are counted.  The bits placed below the counted ones are those
    // of the following bytes, so placing them again later changes nothing.  A symbol takes at
    // most 32 bits, so that at least 11 are held before each refill: the next look-up can be
    // made from the bits before the refill, which keeps the refill out of the chain of
    // dependent look-ups.
    [[gnu::always_inline]] void Refill()
    {
        if (m_pFastEnd - m_pCurrent >= 8) [[likely]] {
            uint64_t qwNext = 0;
            std::memcpy(&qwNext, m_pCurrent, sizeof qwNext);
            if (!HasByteFF(qwNext)) [[likely]] {
                m_qwLeft |= ByteSwap64(qwNext) >> m_nBits;
                m_pCurrent += (63 - m_nBits) >> 3;
                m_nBits |= 56;
                return;
            }
        }
        if (m_nBits >= 43)
            return;
        Store();
        FastFill(m_s);
        Load();
    }
    [[gnu::always_inline]] uint32_t Peek() const
    {
        return static_cast<uint32_t>(m_qwLeft >> (64 - HuffmanTable::kLookBits));
    }
    // The top 32 bits.
    [[gnu::always_inline]] uint32_t Top32() const { return static_cast<uint32_t>(m_qwLeft >> 32); }
    // n bits (1 .. 31) after the first nSkip ones.
    [[gnu::always_inline]] uint32_t BitsAfter(int nSkip, int n) const
    {
        return static_cast<uint32_t>((m_qwLeft << nSkip) >> (64 - n));
    }
    [[gnu::always_inline]] void Skip(int n)
    {
        m_qwLeft <<= n;
        m_nBits -= n;
    }
    // Skips the bit count an entry word holds in its low byte (at most 63).
    [[gnu::always_inline]] void SkipEntry(uint32_t dwEntry)
    {
        m_qwLeft <<= (dwEntry & 63);
        m_nBits -= static_cast<int>(dwEntry & 0xFF);
    }

private:
    CodecStream& m_s;
    uint64_t m_qwLeft = 0;
    int m_nBits = 0;
    const uint8_t* m_pCurrent = nullptr;
    const uint8_t* m_pFastEnd = nullptr;
};

// A code the combined look-up does not cover (its magnitude bits do not fit, or it is longer
// than the look-up): its symbol and length from the code look-up or bit by bit, from the top
// 32 bits held.  An invalid code throws 10032.
[[gnu::noinline]] int SlowSymbol(const HuffmanTable& table, uint32_t dwTop, int& nLength)
{
    const uint16_t wEntry = table.lookup[dwTop >> (32 - HuffmanTable::kLookBits)];
    if (wEntry != 0) {
        nLength = wEntry >> 8;
        return wEntry & 0xFF;
    }
    const int nSymbol = HuffmanDecodeBits(table, dwTop, nLength);
    if (nSymbol < 0)
        JpegFail(kJpegErrBadHuffmanCode);
    return nSymbol;
}

// A look-up entry read as one word: bit count in bits 0-7, run in 8-15, value in 16-31.
using EntryWords = const uint32_t __attribute__((may_alias))*;

inline EntryWords Words(const HuffmanTable::AcEntry* pTable)
{
    return reinterpret_cast<EntryWords>(pTable);
}

// The fast reader's block decoding from held bits.  Takes exactly the bits the reference
// takes; on failure the bits are where the failure was found (the caller stores them).
[[gnu::always_inline]] inline bool DecodeBlockBits(CLocalBits& bits, JpegComponent& c, int16_t* __restrict pCoef,
                                                   bool& bHasAc)
{
    static_assert(sizeof(HuffmanTable::AcEntry) == 4 && offsetof(HuffmanTable::AcEntry, nBits) == 0 &&
                  offsetof(HuffmanTable::AcEntry, nRun) == 1 && offsetof(HuffmanTable::AcEntry, nValue) == 2);
    const int16_t* pQz = c.pQuant->zigZag.data();
    const HuffmanTable& ac = *c.pAc;
    const EntryWords pAcLook = Words(ac.acLookup);

    int32_t nDifference = 0;
    bits.Refill();
    const uint32_t dwDc = Words(c.pDc->acLookup)[bits.Peek()];
    if ((dwDc & 0xFFFF) != 0 && (dwDc & 0xFF00) == 0) {
        bits.SkipEntry(dwDc);
        nDifference = static_cast<int16_t>(dwDc >> 16);
    } else {
        int nLength = 0;
        const int nCategory = SlowSymbol(*c.pDc, bits.Top32(), nLength);
        if (nCategory < 0) {
            return false;
        }
        if (nCategory > 16) {
            bits.Skip(nLength);
            return JpegFail(kJpegErrBadHuffmanCode);
        }
        // A 16-bit code and 16 magnitude bits: all within the bits held.
        nDifference = nCategory == 0 ? 0 : Extend(bits.BitsAfter(nLength, nCategory), nCategory);
        bits.Skip(nLength + nCategory);
    }
    c.nDcPredictor = WrapAdd(c.nDcPredictor, nDifference);
    pCoef[0] = Dequantise(c.nDcPredictor, pQz[0]);

    bool bAc = false;
    for (int k = 1; k < 64;) {
        const uint32_t dw = pAcLook[bits.Peek()];
        bits.Refill();
        if ((dw & 0xFF) != 0) [[likely]] {
            bits.SkipEntry(dw);
            const auto nValue = static_cast<int16_t>(dw >> 16);
            const int nRun = static_cast<int>((dw >> 8) & 0xFF);
            if (nValue == 0) {
                if (nRun != 15)
                    break;
                k += 16;
                continue;
            }
            k += nRun;
            if (k > 63) {
                return JpegFail(kJpegErrBadHuffmanCode);
            }
            pCoef[kZigZagToNatural[static_cast<size_t>(k)]] = Dequantise(nValue, pQz[k]);
            bAc = true;
            ++k;
            continue;
        }
        int nLength = 0;
        const int nRs = SlowSymbol(ac, bits.Top32(), nLength);
        if (nRs < 0) {
            return false;
        }
        const int nRun = nRs >> 4;
        const int nSize = nRs & 15;
        if (nSize == 0) {
            bits.Skip(nLength);
            if (nRun != 15)
                break;
            k += 16;
            continue;
        }
        k += nRun;
        if (k > 63) {
            bits.Skip(nLength);
            return JpegFail(kJpegErrBadHuffmanCode);
        }
        // A 16-bit code and 15 magnitude bits: all within the bits held.
        const uint32_t dwValue = bits.BitsAfter(nLength, nSize);
        bits.Skip(nLength + nSize);
        pCoef[kZigZagToNatural[static_cast<size_t>(k)]] = Dequantise(Extend(dwValue, nSize), pQz[k]);
        bAc = true;
        ++k;
    }
    bHasAc = bAc;
    return true;
}

// One block: the stream's bits brought into registers and back.
bool DecodeBlockFast(JpegComponent& c, int16_t* __restrict pCoef, bool& bHasAc)
{
    CLocalBits bits(*c.pStream);
    const bool bOk = DecodeBlockBits(bits, c, pCoef, bHasAc);
    bits.Store();
    return bOk;
}

}  // namespace

bool CJpegCodec::DecodeBlock(JpegComponent& c, int16_t* pCoef, bool& bHasAc)
{
    bHasAc = false;
    if (m_bReference) {
        // Kept in a local while decoding: a store through the reference could alias the
        // stream's own flags and would make the compiler reload them for every coefficient.
        bool bAc = false;
        const bool bOk = DecodeBlockReference(c, pCoef, bAc);
        bHasAc = bAc;
        return bOk;
    }
    return DecodeBlockFast(c, pCoef, bHasAc);
}

// Reads the two marker bytes and checks that the number is the one due; numbers run from 0 to 7
// and start again. DC predictors are left to the callers, because an interleaved restart resets
// every component and a separate scan just its own.
bool CJpegCodec::VerifyRestart(JpegComponent& c)
{
    CodecStream& s = *c.pStream;
    // The marker is read as whole bytes, so bits left over from the last coded block are dropped
    // first.
    DropBits(s);
    const int nFirst = s.StreamGetc();
    const int nSecond = s.StreamGetc();
    if (nFirst != 0xFF || nSecond != 0xD0 + c.nExpectedRestart)
        return JpegFail(kJpegErrRestartMarker);
    c.nExpectedRestart = static_cast<uint8_t>((c.nExpectedRestart + 1) & 7);
    c.wRestartCountdown = c.wRestartInterval;
    return true;
}

// Used for separate scans, where the interval counts single blocks. With an interval of 4 the
// first four blocks bring the counter to zero, and the marker is read just before the fifth. No
// marker is therefore expected after the last block of a scan.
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
    if (bInterleaved && !m_bReference && m_wBlocksPerMcu <= kMaxBlocksPerMcu) {
        // Every block from the one stream: its bits stay in registers for the whole MCU.
        CodecStream& s = *m_pMainStream;
        bool bOneStream = true;
        for (int b = 0; b < m_wBlocksPerMcu; ++b)
            bOneStream = bOneStream && m_components[m_mcuBlocks[static_cast<size_t>(b)].nComponent].pStream == &s;
        if (bOneStream) {
            CLocalBits bits(s);
            for (int b = 0; b < m_wBlocksPerMcu; ++b) {
                JpegComponent& c = m_components[m_mcuBlocks[static_cast<size_t>(b)].nComponent];
                blocks.bHasAc[b] = false;
                if (!DecodeBlockBits(bits, c, blocks.coef[b], blocks.bHasAc[b])) {
                    bits.Store();
                    return false;
                }
            }
            bits.Store();
            return true;
        }
    }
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
        if (c.pSpill->StreamSeek(0, SeekOrigin::Begin) != 0)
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
        if (c.pSpill->StreamSeek(0, SeekOrigin::Begin) != 0)
            return false;
    }
    return true;
}

// Releases the clones and spill streams of separate scans. Components without a clone are pointed
// back at the main stream, so that none keeps a pointer to a released one.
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
