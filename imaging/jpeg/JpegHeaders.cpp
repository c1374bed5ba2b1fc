// Reading a stream's markers and segments, from SOI to the data of the first scan.
#include "imaging/jpeg/JpegCodec.h"
#include "imaging/jpeg/JpegErrors.h"
#include "imaging/jpeg/JpegTables.h"

#include <cstring>

namespace kv::jpeg {

namespace {

// clang-format off
enum Marker : int {
    // Each value is the second byte of a marker, the one that follows 0xFF.
    kSof0 = 0xC0, kSof3 = 0xC3, kDht = 0xC4, kDac = 0xCC, kRst0 = 0xD0, kRst7 = 0xD7,
    kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kDqt = 0xDB, kDnl = 0xDC, kDri = 0xDD,
    kApp0 = 0xE0, kApp1 = 0xE1, kApp2 = 0xE2, kApp15 = 0xEF, kCom = 0xFE,
};
// clang-format on

bool IsFrameMarker(int nMarker)
{
    // SOF0..SOF3, SOF5..SOF7, SOF9..SOF11, SOF13..SOF15 (C4, C8 and CC are other markers).
    return nMarker >= 0xC0 && nMarker <= 0xCF && nMarker != kDht && nMarker != 0xC8 && nMarker != kDac;
}

}  // namespace

// The header reader works on one stream: the main stream, or a clone that looks for the scan
// of a component in separate scans.
class CJpegHeaderReader {
public:
    // Holds references only, so codec and stream must outlive the reader. Several readers can fill
    // one codec: ReadHeaders makes one for the main stream and one for each clone it searches.
    CJpegHeaderReader(CJpegCodec& codec, CodecStream& stream) : m_codec(codec), m_s(stream) { }

    bool ReadMarker(int& nMarker);
    bool ReadSegment(int nMarker);
    bool ReadFrameHeader(int nMarker);
    bool ReadScanHeader(int nFirstComponent, bool bFirstScan);
    bool FindScan(int nComponent);

private:
    bool ReadLength(int32_t& nBody);
    bool ReadBody(int32_t nBody, std::vector<uint8_t>& vecBody);
    bool ReadByte(int& nValue);
    bool ReadQuantTables(int32_t nBody);
    bool ReadHuffmanTables(int32_t nBody);
    bool ReadApp0(int32_t nBody);
    bool ReadApp1(int32_t nBody);

    CJpegCodec& m_codec;
    CodecStream& m_s;
};

// A negative result from the stream throws 10008 here, so nValue is never negative when the call
// returns.
bool CJpegHeaderReader::ReadByte(int& nValue)
{
    nValue = m_s.StreamGetc();
    if (nValue < 0)
        return JpegFail(kJpegErrCannotRead);
    return true;
}

bool CJpegHeaderReader::ReadMarker(int& nMarker)
{
    int nFirst = 0;
    if (!ReadByte(nFirst) || !ReadByte(nMarker))
        return false;
    // Both bytes are already consumed. Before the frame header, kSof0 sends ReadHeaders into
    // ReadFrameHeader, which takes the bytes that follow as length, precision and size. After the
    // frame header the same value is refused as a second frame.
    if (nFirst != 0xFF) {
        // Not a marker: read on as a baseline frame header (a failure there names the cause).
        nMarker = kSof0;
    }
    return true;
}

// The stored length counts its own two bytes, nBody does not: a segment with one 8-bit
// quantisation table stores 67 and gives 65. A stored length below 2 would make nBody negative and
// is refused, so the result lies in 0 to 65533.
bool CJpegHeaderReader::ReadLength(int32_t& nBody)
{
    uint16_t wLength = 0;
    if (ReadWord(m_s, wLength) != 2)
        return JpegFail(kJpegErrCannotRead);
    if (wLength < 2)
        return JpegFail(kJpegErrBadStream);
    nBody = wLength - 2;
    return true;
}

// Gives vecBody exactly nBody bytes or throws 10024 on a short read. An empty body makes no read.
bool CJpegHeaderReader::ReadBody(int32_t nBody, std::vector<uint8_t>& vecBody)
{
    vecBody.resize(static_cast<size_t>(nBody));
    uint8_t* pTarget = vecBody.data();
    if (nBody > 0 && m_s.StreamRead(pTarget, nBody) != nBody)
        return JpegFail(kJpegErrBadStream);
    return true;
}

// One segment may define several tables, each taking 65 bytes: an identifier and 64 values. A body
// of 130 bytes therefore makes two passes, and a remainder too short for a whole table throws.
bool CJpegHeaderReader::ReadQuantTables(int32_t nBody)
{
    // The marker and the length, four bytes, are already read, so this is the offset of the
    // segment's 0xFF. Zero stands for "not recorded yet": later tables, also those met by
    // FindScan, leave the first position in place.
    if (m_codec.m_nQuantPosition == 0)
        m_codec.m_nQuantPosition = m_s.StreamTell() - 4;
    while (nBody > 0) {
        int nPqTq = 0;
        if (!ReadByte(nPqTq))
            return JpegFail(kJpegErrBadStream);
        --nBody;
        // The high four bits give the precision and the low four the table number. Testing the
        // precision first keeps the error codes apart: 0x10 throws 10027, 0x04 throws 10016.
        if (nPqTq > 15)
            return JpegFail(kJpegErrQuantPrecision);
        if (nPqTq > 3)
            return JpegFail(kJpegErrQuantId);
        if (nBody < 64)
            return JpegFail(kJpegErrBadStream);
        uint8_t zigzag[64];
        uint8_t* pTarget = zigzag;
        const int32_t nGot = m_s.StreamRead(pTarget, 64);
        if (nGot != 64)
            return JpegFail(kJpegErrBadStream);
        nBody -= 64;
        // The segment lists the values in zig-zag order, but the table is defined from natural
        // order.
        int16_t natural[64];
        for (int k = 0; k < 64; ++k)
            natural[kZigZagToNatural[static_cast<size_t>(k)]] = zigzag[k];
        if (!JpegDefineQuantTable(m_codec, natural, nPqTq))
            return false;
    }
    m_codec.m_nProcess = kProcessBaseline;
    return true;
}

// Each pass takes 17 bytes plus one per symbol off nBody; a table with 12 symbols takes 29. Sizes
// are compared with nBody before the reads, so a table cannot run on into the next segment.
bool CJpegHeaderReader::ReadHuffmanTables(int32_t nBody)
{
    while (nBody > 0) {
        int nTcTh = 0;
        if (!ReadByte(nTcTh))
            return JpegFail(kJpegErrBadStream);
        --nBody;
        if ((nTcTh & 15) > 3)
            return JpegFail(kJpegErrHuffmanId);
        if (nBody < 16)
            return JpegFail(kJpegErrBadStream);
        // Element 0 stays zero, so that spec[i] is the number of codes of i bits. The symbols
        // start at element 17.
        HuffmanSpec spec{};
        uint8_t* pTarget = spec.data() + 1;
        if (m_s.StreamRead(pTarget, 16) != 16)
            return JpegFail(kJpegErrBadStream);
        nBody -= 16;
        int32_t nCount = 0;
        for (int i = 1; i <= 16; ++i)
            nCount += spec[static_cast<size_t>(i)];
        // Sixteen counts of up to 255 can add up to 4080, so the sum must be checked before it
        // sizes the read into spec.
        if (nCount > 256)
            return JpegFail(kJpegErrTooManyCodes);
        if (nBody < nCount)
            return JpegFail(kJpegErrBadStream);
        pTarget = spec.data() + 17;
        if (nCount > 0 && m_s.StreamRead(pTarget, nCount) != nCount)
            return JpegFail(kJpegErrBadStream);
        nBody -= nCount;
        // The high four bits, the table class, are passed on without a check here; 0xFFFF is the
        // answer that means failure.
        if (JpegDefineHuffmanTable(m_codec, spec.data(), nTcTh >> 4, nTcTh & 15) == 0xFFFF)
            return false;
    }
    return true;
}

bool CJpegHeaderReader::ReadApp0(int32_t nBody)
{
    if (nBody == 0)
        return true;
    // Taken before the body is read, so that offsets into the body can be turned into stream
    // positions below.
    const int32_t nStart = m_s.StreamTell();
    std::vector<uint8_t> body;
    if (!ReadBody(nBody, body))
        return false;
    CJpegCodec& c = m_codec;
    size_t nAt = 0;
    if (nBody >= 14) {
        // Five bytes are compared, so the terminating zero counts. The version follows at 5, the
        // density unit at 7, the densities at 8 and 10, the thumbnail size at 12 and 13, and its
        // pixels from 14.
        if (std::memcmp(body.data(), "JFIF", 5) == 0) {
            const int nUnits = body[7];
            const uint16_t wX = static_cast<uint16_t>((body[8] << 8) | body[9]);
            const uint16_t wY = static_cast<uint16_t>((body[10] << 8) | body[11]);
            const int nThumbW = body[12];
            const int nThumbH = body[13];
            // Three bytes per pixel, and the body must match exactly: a 16 x 12 thumbnail needs
            // 576 bytes, so a body of 590. Without a thumbnail the body is 14 bytes.
            const size_t nThumbBytes = static_cast<size_t>(nThumbW) * static_cast<size_t>(nThumbH) * 3;
            if (body.size() - 14 != nThumbBytes)
                return JpegFail(kJpegErrBadStream);
            if (nThumbBytes != 0) {
                c.m_nThumbWidth = static_cast<uint8_t>(nThumbW);
                c.m_nThumbHeight = static_cast<uint8_t>(nThumbH);
                c.m_nThumbFormat = kThumbRgb;
                c.m_nThumbLength = static_cast<int32_t>(nThumbBytes);
                c.m_vecThumbData.assign(body.begin() + 14, body.end());
                c.m_nThumbPosition = nStart + 14;
            }
            c.m_nKind = kCodecJfif;
            c.m_bSawJfif = true;
            switch (nUnits) {
            // Unit 0 gives only an aspect ratio, so the stored numbers are ignored and 72 is set.
            case 0: c.SetDensity(1, 72, 72); break;
            case 1: c.SetDensity(1, wX, wY); break;
            case 2:
                // Dots per centimetre become dots per inch in whole numbers, rounded down: 118
                // gives 29972 / 100 = 299.
                c.SetDensity(1, static_cast<uint16_t>(wX * 254 / 100), static_cast<uint16_t>(wY * 254 / 100));
                break;
            default: break;
            }
            return true;
        }
        nAt = 5;  // the extension's identifier, such as "JFXX"
    }
    if (nAt >= body.size())
        return JpegFail(kJpegErrBadStream);
    // Afterwards nAt is at most body.size(), so the unsigned differences below cannot wrap.
    c.m_nThumbFormat = body[nAt++];
    if (c.m_nThumbFormat == kThumbPalette || c.m_nThumbFormat == kThumbRgb) {
        if (body.size() - nAt < 2)
            return JpegFail(kJpegErrBadStream);
        c.m_nThumbWidth = body[nAt];
        c.m_nThumbHeight = body[nAt + 1];
        nAt += 2;
    }
    if (c.m_nThumbFormat == kThumbPalette) {
        // A palette has 256 entries of three bytes.
        if (body.size() - nAt < 768)
            return JpegFail(kJpegErrBadStream);
        c.m_vecThumbPalette.assign(body.begin() + static_cast<long>(nAt), body.begin() + static_cast<long>(nAt) + 768);
        nAt += 768;
    }
    // Whatever remains is the thumbnail, and it may be empty. After a five-byte identifier,
    // palette data starts at offset 5 + 1 + 2 + 768 = 776; for a format with neither size nor
    // palette it starts at 6.
    c.m_vecThumbData.assign(body.begin() + static_cast<long>(nAt), body.end());
    c.m_nThumbLength = static_cast<int32_t>(c.m_vecThumbData.size());
    c.m_nThumbPosition = nStart + static_cast<int32_t>(nAt);
    return true;
}

// Only an eight-byte body with this identifier and version 0x0100 changes the codec. Other APP1
// data, such as Exif, is read and dropped, which still brings the stream to the next marker.
bool CJpegHeaderReader::ReadApp1(int32_t nBody)
{
    std::vector<uint8_t> body;
    if (!ReadBody(nBody, body))
        return false;
    if (body.size() == 8 && std::memcmp(body.data(), "DIZI", 5) == 0) {
        const uint16_t wVersion = static_cast<uint16_t>((body[5] << 8) | body[6]);
        if (wVersion == 0x0100) {
            if (!m_codec.SetColorType(body[7]))
                return false;
            m_codec.m_nKind = kCodecDizi;
        }
    }
    return true;
}

// Expects the marker to be consumed already and leaves the stream just after the segment. Unknown
// markers are refused before a length is read, because some markers, such as the restart markers,
// have none.
bool CJpegHeaderReader::ReadSegment(int nMarker)
{
    if (nMarker == kDac)
        return JpegFail(kJpegErrArithmetic);
    const bool bKnown = nMarker == kDht || nMarker == kDqt || nMarker == kDri || nMarker == kCom ||
        (nMarker >= kApp0 && nMarker <= kApp15);
    if (!bKnown)
        return JpegFail(kJpegErrBadStream);
    int32_t nBody = 0;
    if (!ReadLength(nBody))
        return false;
    switch (nMarker) {
    case kDht: return ReadHuffmanTables(nBody);
    case kDqt: return ReadQuantTables(nBody);
    case kDri: {
        uint16_t wInterval = 0;
        if (nBody != 2 || ReadWord(m_s, wInterval) != 2)
            return JpegFail(kJpegErrBadStream);
        // ReadScanHeader copies this value into the components of its scan, so an interval applies
        // to the scans whose headers come after it. Zero turns restarts off.
        m_codec.m_wRestartInterval = wInterval;
        return true;
    }
    case kApp0: return ReadApp0(nBody);
    case kApp1: return ReadApp1(nBody);
    case kCom: {
        if (nBody == 0)
            return true;
        std::vector<uint8_t> body;
        if (!ReadBody(nBody, body))
            return false;
        // A later comment replaces an earlier one; an empty one leaves it as it was.
        m_codec.m_vecComment = std::move(body);
        return true;
    }
    default: {
        // APP2 to APP15: kept, up to the object's room for fifteen; further ones are skipped.
        AppSegment segment;
        segment.nPosition = m_s.StreamTell();
        segment.wLength = static_cast<uint16_t>(nBody);
        segment.nMarker = static_cast<uint8_t>(nMarker);
        // Read even when the list is full, since reading is what moves the stream past the
        // segment.
        if (!ReadBody(nBody, segment.data))
            return false;
        if (m_codec.m_vecSegments.size() < kMaxAppSegments)
            m_codec.m_vecSegments.push_back(std::move(segment));
        return true;
    }
    }
}

// Accepts SOF0 and SOF3 only; the other frame types, progressive among them, throw 10026.
bool CJpegHeaderReader::ReadFrameHeader(int nMarker)
{
    CJpegCodec& c = m_codec;
    if (nMarker == kSof0)
        c.m_nProcess = kProcessBaseline;
    else if (nMarker == kSof3)
        c.m_nProcess = kProcessLossless;
    else
        return JpegFail(kJpegErrUnsupportedProcess);
    uint16_t wLength = 0, wY = 0, wX = 0;
    int nPrecision = 0, nComponents = 0;
    if (ReadWord(m_s, wLength) != 2 || !ReadByte(nPrecision) || ReadWord(m_s, wY) != 2 || ReadWord(m_s, wX) != 2 ||
        !ReadByte(nComponents))
        return JpegFail(kJpegErrCannotRead);
    // A height of zero would have to be supplied by a DNL marker after the first scan. As it is
    // refused here, a DNL met by FindScan can only confirm the height.
    if (wY == 0)
        return JpegFail(kJpegErrHeightZero);
    if (nComponents == 0 || nComponents == 2)
        return JpegFail(kJpegErrComponentCount);
    if (nComponents > kMaxComponents)
        return JpegFail(kJpegErrTooManyComponents);
    // This length still counts its own two bytes: 8 fixed bytes and 3 per component, so 17 for
    // three components.
    if (wLength != 8 + 3 * nComponents)
        return JpegFail(kJpegErrBadStream);
    c.m_nHeight = wY;
    c.m_nWidth = wX;
    c.m_wComponents = static_cast<uint16_t>(nComponents);
    for (int i = 0; i < nComponents; ++i) {
        int nId = 0, nHV = 0, nTq = 0;
        if (!ReadByte(nId) || !ReadByte(nHV) || !ReadByte(nTq))
            return false;
        JpegComponent& comp = c.m_components[static_cast<size_t>(i)];
        comp.wId = static_cast<uint16_t>(nId);
        // Horizontal factor in the high four bits, vertical in the low four: 0x21 gives nH 2 and
        // nV 1.
        comp.nH = static_cast<uint8_t>(nHV >> 4);
        comp.nV = static_cast<uint8_t>(nHV & 15);
        comp.nQuantTable = static_cast<int16_t>(nTq);
    }
    return true;
}

// Entries of the scan go to the components by position, starting at nFirstComponent. The first
// scan starts at 0; FindScan passes the component it searches for and allows a single entry.
bool CJpegHeaderReader::ReadScanHeader(int nFirstComponent, bool bFirstScan)
{
    CJpegCodec& c = m_codec;
    uint16_t wLength = 0;
    int nScanComponents = 0;
    if (ReadWord(m_s, wLength) != 2 || !ReadByte(nScanComponents))
        return JpegFail(kJpegErrCannotRead);
    if (wLength != 6 + 2 * nScanComponents)
        return JpegFail(kJpegErrBadStream);
    if (nScanComponents > kMaxComponents || nScanComponents > c.m_wComponents)
        return JpegFail(kJpegErrTooManyComponents);
    if (nScanComponents != 1 && nScanComponents != 3 && nScanComponents != 4)
        return JpegFail(kJpegErrComponentCount);
    if (!bFirstScan && nScanComponents != 1)
        return JpegFail(kJpegErrComponentCount);
    // A first scan holds either one component or all of them.
    if (nScanComponents > 1 && nScanComponents != c.m_wComponents)
        return JpegFail(kJpegErrComponentCount);
    if (nFirstComponent + nScanComponents > c.m_wComponents)
        return JpegFail(kJpegErrTooManyComponents);
    for (int j = 0; j < nScanComponents; ++j) {
        int nSelector = 0, nTables = 0;
        if (!ReadByte(nSelector) || !ReadByte(nTables))
            return false;
        JpegComponent& comp = c.m_components[static_cast<size_t>(nFirstComponent + j)];
        comp.wId = static_cast<uint16_t>(nSelector);
        comp.nDcSelector = static_cast<int16_t>(nTables >> 4);
        // AC selectors are numbered from 16, which keeps them apart from the DC ones: 0x11 gives
        // DC 1 and AC 17.
        comp.nAcSelector = static_cast<int16_t>(16 + (nTables & 15));
        // Encoders give each separate scan its own interval (libjpeg counts MCUs of the scan).
        comp.wRestartInterval = c.m_wRestartInterval;
    }
    int nSs = 0, nSe = 0, nAhAl = 0;
    if (!ReadByte(nSs) || !ReadByte(nSe) || !ReadByte(nAhAl))
        return false;
    // In a lossless scan these two fields carry the predictor and the point transform. They are
    // kept once per codec, so with separate scans the last header read sets them.
    c.m_nPredictor = static_cast<uint8_t>(nSs);
    c.m_nPointTransform = static_cast<uint8_t>(nAhAl & 15);
    // The first byte of the scan's coded data. ReadHeaders seeks here to begin the search for the
    // next component's scan.
    const int32_t nPosition = m_s.StreamTell();
    for (int j = 0; j < nScanComponents; ++j)
        c.m_components[static_cast<size_t>(nFirstComponent + j)].nDataPosition = nPosition;
    if (bFirstScan)
        c.m_nInterleaved = nScanComponents > 1 ? 1 : 0;
    return true;
}

// Starts inside the coded data of the previous scan and discards bytes until a marker that ends
// it. Tables on the way are defined as usual, and the search ends at the next SOS; an EOI or a
// frame header throws 10024.
bool CJpegHeaderReader::FindScan(int nComponent)
{
    for (;;) {
        int nByte = m_s.StreamGetc();
        if (nByte < 0)
            return JpegFail(kJpegErrCannotRead);
        if (nByte != 0xFF)
            continue;
        int nMarker = m_s.StreamGetc();
        while (nMarker == 0xFF)  // fill bytes before a marker
            nMarker = m_s.StreamGetc();
        if (nMarker < 0)
            return JpegFail(kJpegErrCannotRead);
        // 0xFF 0x00 is a data byte of value 0xFF, and restart markers lie within a scan, so
        // neither ends it.
        if (nMarker == 0x00 || (nMarker >= kRst0 && nMarker <= kRst7))
            continue;
        if (nMarker == kSos)
            return ReadScanHeader(nComponent, false);
        if (nMarker == kDnl) {
            uint16_t wLength = 0, wLines = 0;
            if (ReadWord(m_s, wLength) != 2 || ReadWord(m_s, wLines) != 2 || wLength != 4 ||
                wLines != m_codec.m_nHeight)
                return JpegFail(kJpegErrDnl);
            continue;
        }
        // Encoders such as libjpeg put the tables of a later scan just before it.
        if (nMarker == kDht || nMarker == kDqt || nMarker == kDri || nMarker == kCom ||
            (nMarker >= kApp0 && nMarker <= kApp15)) {
            if (!ReadSegment(nMarker))
                return false;
            continue;
        }
        return JpegFail(kJpegErrBadStream);
    }
}

// Reads SOI, segments, the frame header, more segments and the first scan header in that order,
// then gives each component its stream. The scan header must come after the frame header, whose
// component count it is checked against.
bool CJpegCodec::ReadHeaders()
{
    if (m_pMainStream == nullptr)
        return JpegFail(kJpegErrStream);
    CodecStream& s = *m_pMainStream;
    CJpegHeaderReader reader(*this, s);

    const int nFirst = s.StreamGetc();
    const int nSecond = nFirst < 0 ? -1 : s.StreamGetc();
    if (nSecond < 0)
        return JpegFail(kJpegErrCannotRead);
    if (nFirst != 0xFF || nSecond != kSoi)
        return JpegFail(kJpegErrNotJpeg);
    // Moved on after each complete segment or header. For a tables-only stream it therefore stays
    // just before the EOI marker.
    m_nHeaderEnd = s.StreamTell();

    int nMarker = 0;
    for (;;) {
        if (!reader.ReadMarker(nMarker))
            return false;
        if (IsFrameMarker(nMarker))
            break;
        if (nMarker == kEoi) {
            // Tables only: an abbreviated table specification.
            m_nKind = kCodecDizi;
            m_nDataFormat = kFormatTablesOnly;
            return true;
        }
        if (!reader.ReadSegment(nMarker))
            return false;
        m_nHeaderEnd = s.StreamTell();
    }
    if (!reader.ReadFrameHeader(nMarker))
        return false;
    m_nHeaderEnd = s.StreamTell();

    for (;;) {
        if (!reader.ReadMarker(nMarker))
            return false;
        if (nMarker == kSos)
            break;
        if (IsFrameMarker(nMarker) || nMarker == kEoi)
            return JpegFail(kJpegErrBadStream);
        if (!reader.ReadSegment(nMarker))
            return false;
        m_nHeaderEnd = s.StreamTell();
    }
    if (!reader.ReadScanHeader(0, true))
        return false;
    m_nHeaderEnd = s.StreamTell();

    if (m_nDataFormat == kFormatTablesOnly)
        return true;
    // Covers every slot, not just the components in use, so nothing is left over from a stream
    // read earlier. Clones are made again below where needed.
    for (int i = 0; i < kMaxComponents; ++i) {
        JpegComponent& comp = m_components[static_cast<size_t>(i)];
        comp.pClone.reset();
        comp.pSpill.reset();
        comp.pStream = &s;
    }
    // With separate scans an MCU needs data from several places at once, so each component after
    // the first reads through its own clone. The loop must run upwards: a search starts from the
    // position the previous one recorded.
    if (m_nInterleaved == 0) {
        for (int i = 1; i < m_wComponents; ++i) {
            JpegComponent& comp = m_components[static_cast<size_t>(i)];
            comp.pClone = CloneStream(s);
            if (!comp.pClone)
                return false;
            comp.pStream = comp.pClone.get();
            // Each component's scan follows the previous one's.
            if (comp.pClone->StreamSeek(m_components[static_cast<size_t>(i - 1)].nDataPosition, SeekOrigin::Begin) != 0)
                return false;
            CJpegHeaderReader search(*this, *comp.pClone);
            if (!search.FindScan(i))
                return false;
        }
        // A separate scan stores block rows one after another, while an MCU with nV 2 needs two of
        // them together. BeginDecodeBand decodes the upper row into this temporary stream, and
        // DecodeMcu reads it back.
        for (int i = 0; i < m_wComponents; ++i) {
            JpegComponent& comp = m_components[static_cast<size_t>(i)];
            if (comp.nV > 1) {
                comp.pSpill = OpenTempStream();
                if (!comp.pSpill)
                    return false;
            }
        }
    }
    // Has to follow the searches above, since each scan header sets its component's interval. A
    // full countdown makes the first restart marker due after one whole interval.
    for (int i = 0; i < kMaxComponents; ++i)
        m_components[static_cast<size_t>(i)].wRestartCountdown = m_components[static_cast<size_t>(i)].wRestartInterval;
    return true;
}

}  // namespace kv::jpeg
