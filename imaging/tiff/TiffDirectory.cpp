/*
 * Reads a TIFF header and one directory, and turns the directory's entries into tag objects kept
 * in m_tags. ReadDirectory settles the byte order first, because the 16- and 32-bit reads after it
 * depend on it, then hands the entries one at a time to ReadDirectoryEntry, which gathers the
 * values, has MakeTag choose a class and appends the tag. Lookups walk m_tags in file order, so of
 * two entries with the same number the first one answers.
 */
#include "imaging/tiff/TiffDirectory.h"

#include "imaging/ImageException.h"
#include "imaging/LibraryBlock.h"
#include "imaging/tiff/TiffTags.h"

#include <new>

namespace kv::imaging {
namespace {

// An entry is a 2-byte tag number, a 2-byte type, a 4-byte count and a 4-byte field that holds the
// values or their offset.
constexpr int64_t kEntryBytes = 12;

std::unique_ptr<CTiffTag> MakeTag(int32_t nTag, uint16_t nType)
{
    // A known tag number dictates its storage type whatever type the entry claims; 0 means the
    // number has none, and the entry's own type decides.
    uint16_t nStorage = TiffStorageType(nTag);
    if (nStorage == 0) {
        if (nType == kTiffByte || nType == kTiffAscii) {
            return std::make_unique<CTiffByteTag>(nTag, kTiffAscii);
        }
        nStorage = nType;
    }
    switch (nStorage) {
    case kTiffByte:
    case kTiffAscii: return std::make_unique<CTiffByteTag>(nTag, nStorage);
    case kTiffRational: return std::make_unique<CTiffRationalTag>(nTag, nStorage);
    default: return std::make_unique<CTiffIntTag>(nTag, nStorage);
    }
}

void RequireRead(size_t nGot, size_t nWanted)
{
    if (nGot != nWanted) {
        throw CImageException(kImageErrStructure);
    }
}

}  // namespace

void CTiffDirectory::ReadDirectory(CUnifiedFile& file, int64_t nOffset)
{
    // The old tags go before anything can throw, so a failed read leaves no tags of the previous
    // page behind.
    m_tags.clear();
    m_nEntryCount = 0;
    m_nNextOffset = 0;

    const int64_t nFileSize = file.Size();
    file.Seek(0, SeekOrigin::Begin);
    uint8_t order[2] = {0, 0};
    if (file.Read(order, 2) != 2) {
        throw CImageException(kImageErrByteOrder);
    }
    if (order[0] == 'I' && order[1] == 'I') {
        m_eByteOrder = ByteOrder::Little;
    } else if (order[0] == 'M' && order[1] == 'M') {
        m_eByteOrder = ByteOrder::Big;
    } else {
        throw CImageException(kImageErrByteOrder);
    }
    file.SetByteOrder(m_eByteOrder);
    RequireRead(file.Read16(&m_nVersion, 1), 1);
    RequireRead(file.Read32(&m_nFirstOffset, 1), 1);

    m_nOffset = nOffset != 0 ? nOffset : m_nFirstOffset;
    // The 2 bytes are the entry count, which must itself lie inside the file.
    if (m_nOffset < 0 || m_nOffset + 2 > nFileSize) {
        throw CImageException(kImageErrStructure);
    }
    file.Seek(m_nOffset, SeekOrigin::Begin);
    RequireRead(file.Read16(&m_nEntryCount, 1), 1);
    if (m_nEntryCount > kMaxDirectoryEntries) {
        throw CImageException(kImageErrStructure);
    }
    // For 10 entries at offset 8 the entries end at 8 + 2 + 120 = 130, where the next directory's
    // offset stands.
    const int64_t nEntriesEnd = m_nOffset + 2 + kEntryBytes * m_nEntryCount;
    if (nEntriesEnd > nFileSize) {
        throw CImageException(kImageErrStructure);
    }

    // Values held outside the entries may add up to the file's size at most: a directory
    // whose entries all point at one large block would otherwise cost its size per entry.
    int64_t nValueBytes = 0;
    for (int64_t i = 0; i < m_nEntryCount; ++i) {
        try {
            // The position is worked out from the index, because reading an entry's values may
            // leave the file anywhere.
            ReadDirectoryEntry(file, m_nOffset + 2 + kEntryBytes * i, nFileSize, nValueBytes);
        } catch (const CImagingException&) {
            // An entry that cannot be read is dropped; the others stay usable.
        } catch (const std::bad_alloc&) { }
        // The same test inside ReadDirectoryEntry throws into the catch above and would only drop
        // the entry; repeated here, it refuses the whole directory.
        if (nValueBytes > nFileSize) {
            m_tags.clear();
            throw CImageException(kImageErrStructure);
        }
    }

    m_nNextOffsetPosition = nEntriesEnd;
    if (nEntriesEnd + 4 <= nFileSize) {
        file.Seek(nEntriesEnd, SeekOrigin::Begin);
        RequireRead(file.Read32(&m_nNextOffset, 1), 1);
    }
}

void CTiffDirectory::ReadDirectoryEntry(CUnifiedFile& file, int64_t nEntryPos, int64_t nFileSize, int64_t& nValueBytes)
{
    file.Seek(nEntryPos, SeekOrigin::Begin);
    uint16_t head[2] = {0, 0};
    RequireRead(file.Read16(head, 2), 2);
    uint32_t nCount = 0;
    RequireRead(file.Read32(&nCount, 1), 1);

    TiffEntryValues values;
    values.nType = head[1];
    values.nCount = nCount;
    const int32_t nSize = TiffTypeSize(values.nType);
    if (nSize == 0) {
        throw CImageException(kImageErrStructure);
    }
    // The product is taken in 64 bits, so a count near 2^32 cannot wrap round to a small size and
    // pass the limit.
    const uint64_t nBytes = static_cast<uint64_t>(nCount) * static_cast<uint64_t>(nSize);
    if (nBytes > kMaxBlockBytes) {
        throw CImageException(kImageErrStructure);
    }
    if (nBytes > 4) {
        uint32_t nValueOffset = 0;
        RequireRead(file.Read32(&nValueOffset, 1), 1);
        if (static_cast<int64_t>(nValueOffset) + static_cast<int64_t>(nBytes) > nFileSize) {
            throw CImageException(kImageErrStructure);
        }
        // The sum is raised before the test, so that the caller still sees the overrun after it
        // has caught the exception.
        nValueBytes += static_cast<int64_t>(nBytes);
        if (nValueBytes > nFileSize) {
            throw CImageException(kImageErrStructure);
        }
        file.Seek(nValueOffset, SeekOrigin::Begin);
    }
    // Values stand in the entry's last field when they fit in 4 bytes, at the offset otherwise;
    // either way the file is now positioned at the first value.
    const size_t nValues = nCount;
    switch (nSize) {
    case 1:
        // Values inside the entry are read as the full 4-byte field and then cut to the count: 2
        // bytes of text read 4 and keep 2.
        values.bytes.resize(nBytes > 4 ? nValues : 4);
        RequireRead(file.Read(values.bytes.data(), values.bytes.size()), values.bytes.size());
        values.bytes.resize(nValues);
        break;
    case 2:
        // Shorts inside the entry are read as two 16-bit values, not one 32-bit value, so the
        // first is right in either byte order; they are widened to share the words vector with
        // longs.
        values.words.resize(nBytes > 4 ? nValues : 2);
        {
            std::vector<uint16_t> shorts(values.words.size());
            RequireRead(file.Read16(shorts.data(), shorts.size()), shorts.size());
            for (size_t i = 0; i < shorts.size(); ++i) {
                values.words[i] = shorts[i];
            }
        }
        values.words.resize(nValues);
        break;
    case 4:
        values.words.resize(nBytes > 4 ? nValues : 1);
        RequireRead(file.Read32(values.words.data(), values.words.size()), values.words.size());
        values.words.resize(nValues);
        break;
    default:
        // Types of other sizes take two 32-bit words per value, which for a rational are the
        // numerator and the denominator.
        values.words.resize(2 * nValues);
        RequireRead(file.Read32(values.words.data(), values.words.size()), values.words.size());
        break;
    }

    std::unique_ptr<CTiffTag> pTag = MakeTag(head[0], values.nType);
    pTag->ReadEntry(values);
    AddTag(std::move(pTag));
}

const CTiffTag* CTiffDirectory::FindTag(int32_t nTag) const
{
    for (const auto& pTag : m_tags) {
        if (pTag->TagNumber() == nTag) {
            return pTag.get();
        }
    }
    return nullptr;
}

CTiffTag* CTiffDirectory::FindTag(int32_t nTag)
{
    return const_cast<CTiffTag*>(static_cast<const CTiffDirectory*>(this)->FindTag(nTag));
}

int32_t CTiffDirectory::TagInt(int32_t nTag, uint32_t nIndex) const
{
    const CTiffTag* pTag = FindTag(nTag);
    // A stored value may also come out as -1, so callers with a default of their own ask FindTag
    // first.
    return pTag != nullptr ? pTag->ValueInt(nIndex) : -1;
}

float CTiffDirectory::TagFloat(int32_t nTag, uint32_t nIndex) const
{
    const CTiffTag* pTag = FindTag(nTag);
    return pTag != nullptr ? pTag->ValueFloat(nIndex) : -1.0f;
}

int32_t CTiffDirectory::SetTagInt(int32_t nTag, uint32_t nIndex, int32_t nValue)
{
    CTiffTag* pTag = FindTag(nTag);
    if (pTag == nullptr) {
        return 0;
    }
    pTag->SetValueInt(nIndex, nValue);
    return 1;
}

uint32_t CTiffDirectory::TagCountOf(int32_t nTag) const
{
    const CTiffTag* pTag = FindTag(nTag);
    return pTag != nullptr ? pTag->TagCount() : 0;
}

void CTiffDirectory::AddTag(std::unique_ptr<CTiffTag> pTag)
{
    m_tags.push_back(std::move(pTag));
}

}  // namespace kv::imaging
