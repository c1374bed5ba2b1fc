// One TIFF image file directory (IFD), read from a file into tag objects.
#pragma once

#include "imaging/UnifiedFile.h"
#include "imaging/tiff/TiffTag.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kv::imaging {

// The most entries one directory may hold (libtiff's own sanity limit); more is not a page.
inline constexpr int32_t kMaxDirectoryEntries = 4096;

class CTiffDirectory : public CTiffTag {
public:
    CTiffDirectory() : CTiffTag(-1, 0) { }

    // Reads the file header and then the directory at nOffset, or at the header's first-IFD
    // offset when nOffset is 0.  Entries that cannot be used are dropped one by one; a bad
    // byte order raises -3509; a directory that does not fit in the file, holds more than
    // kMaxDirectoryEntries entries, or whose values add up to more bytes than the file
    // holds (entries pointing at one block again and again) raises -3508.
    void ReadDirectory(CUnifiedFile& file, int64_t nOffset);

    // The first tag with that number, or nullptr.
    const CTiffTag* FindTag(int32_t nTag) const;
    CTiffTag* FindTag(int32_t nTag);
    // Values by 1-based index; -1 (or -1.0) when the tag is absent.
    int32_t TagInt(int32_t nTag, uint32_t nIndex) const;
    float TagFloat(int32_t nTag, uint32_t nIndex) const;
    // Answers 0 when the tag is absent, 1 otherwise.
    int32_t SetTagInt(int32_t nTag, uint32_t nIndex, int32_t nValue);
    // The tag's value count, 0 when absent.
    uint32_t TagCountOf(int32_t nTag) const;
    // The next directory's offset as the file gives it (0 on the last page, and when the
    // offset field itself lies beyond the end of the file).
    uint32_t NextDirectoryOffset() const { return m_nNextOffset; }
    void AddTag(std::unique_ptr<CTiffTag> pTag);
    size_t TagListLength() const { return m_tags.size(); }
    const std::vector<std::unique_ptr<CTiffTag>>& Tags() const { return m_tags; }

    ByteOrder FileByteOrder() const { return m_eByteOrder; }
    uint16_t Version() const { return m_nVersion; }
    uint32_t FirstDirectoryOffset() const { return m_nFirstOffset; }
    int64_t Offset() const { return m_nOffset; }
    uint16_t EntryCount() const { return m_nEntryCount; }
    int64_t NextOffsetPosition() const { return m_nNextOffsetPosition; }

private:
    // Adds the bytes of values held outside the entry to nValueBytes.
    void ReadDirectoryEntry(CUnifiedFile& file, int64_t nEntryPos, int64_t nFileSize, int64_t& nValueBytes);

    ByteOrder m_eByteOrder = ByteOrder::Little;
    uint16_t m_nVersion = 0;
    uint32_t m_nFirstOffset = 0;
    int64_t m_nOffset = 0;
    uint16_t m_nEntryCount = 0;
    std::vector<std::unique_ptr<CTiffTag>> m_tags;
    uint32_t m_nNextOffset = 0;
    int64_t m_nNextOffsetPosition = 0;
};

}  // namespace kv::imaging
