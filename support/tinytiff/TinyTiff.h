// A tiny TIFF writer for test fixtures: any byte order, any entry type, inline or offset
// values, several pages, strips given as bytes.  It writes exactly what it is told, so
// tests can also build broken files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv::test {

// Collects pages of tag entries and strips in memory and turns them into TIFF bytes when Build
// runs. The setters return the object, so calls chain, and they work on the page added last. Build
// lays out each page as strip data, then oversized values, then the directory, and patches the
// previous link once the directory's position is known. Numbers get the chosen byte order in Put,
// while the contents of Bytes, Ascii and Strips go out unchanged.
class CTinyTiff {
public:
    explicit CTinyTiff(bool bBigEndian = false) : m_bBigEndian(bBigEndian) { }

    // Starts a new page; entries and strips then go to it.
    CTinyTiff& Page()
    {
        m_pages.emplace_back();
        return *this;
    }
    // A value above 65535 keeps only its low 16 bits, since Encode writes type 3 as two bytes.
    CTinyTiff& Short(uint16_t nTag, std::vector<uint32_t> values) { return Entry(nTag, 3, std::move(values)); }
    CTinyTiff& Long(uint16_t nTag, std::vector<uint32_t> values) { return Entry(nTag, 4, std::move(values)); }
    // One rational is two 4-byte numbers with a count of 1; at 8 bytes it goes out by offset.
    CTinyTiff& Rational(uint16_t nTag, uint32_t nNum, uint32_t nDen) { return Entry(nTag, 5, {nNum, nDen}); }
    CTinyTiff& Ascii(uint16_t nTag, const std::string& strText)
    {
        std::vector<uint8_t> bytes(strText.begin(), strText.end());
        // The closing zero is part of the count, as TIFF wants for ASCII: "ab" gives count 3 and
        // fits inline, "abcd" gives 5 and goes out by offset.
        bytes.push_back(0);
        return Bytes(nTag, 2, std::move(bytes));
    }
    CTinyTiff& Bytes(uint16_t nTag, uint16_t nType, std::vector<uint8_t> bytes)
    {
        TinyEntry& e = Current()[nTag];
        e = {nType, static_cast<uint32_t>(bytes.size()), {}, std::move(bytes)};
        return *this;
    }
    // Values of SHORT (3), LONG (4), RATIONAL (5, pairs) or any other type (as LONGs).
    CTinyTiff& Entry(uint16_t nTag, uint16_t nType, std::vector<uint32_t> values)
    {
        const auto nCount = static_cast<uint32_t>(nType == 5 ? values.size() / 2 : values.size());
        Current()[nTag] = {nType, nCount, std::move(values), {}};
        return *this;
    }
    CTinyTiff& Remove(uint16_t nTag)
    {
        Current().erase(nTag);
        return *this;
    }
    // The page's strips; StripOffsets and StripByteCounts (LONG) are filled in at Build
    // unless bWriteTags is false.
    CTinyTiff& Strips(std::vector<std::vector<uint8_t>> strips, bool bWriteTags = true)
    {
        // Needs a page already started by Page or by an entry; unlike the entry setters, this one
        // does not start one.
        m_pages.back().strips = std::move(strips);
        m_pages.back().bStripTags = bWriteTags;
        return *this;
    }
    // A bilevel page of the given rows (packed, 1 = white for photometric 1).
    CTinyTiff& BilevelPage(int32_t nWidth, int32_t nHeight, int32_t nPhotometric, uint32_t nCompression = 1)
    {
        Page();
        Long(256, {static_cast<uint32_t>(nWidth)});
        Long(257, {static_cast<uint32_t>(nHeight)});
        Short(259, {nCompression});
        Short(262, {static_cast<uint32_t>(nPhotometric)});
        return *this;
    }

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out;
        Put(out, m_bBigEndian ? 'M' : 'I', 1);
        Put(out, m_bBigEndian ? 'M' : 'I', 1);
        Put(out, 42, 2);
        // Byte 4, the header's link to the first directory; it stays 0 when there are no pages.
        const size_t nFirstLink = out.size();
        Put(out, 0, 4);
        size_t nLink = nFirstLink;
        for (const TinyPage& page : m_pages) {
            std::map<uint16_t, TinyEntry> entries = page.entries;
            if (page.bStripTags && !page.strips.empty()) {
                std::vector<uint32_t> offsets;
                std::vector<uint32_t> counts;
                for (const auto& strip : page.strips) {
                    offsets.push_back(static_cast<uint32_t>(out.size()));
                    counts.push_back(static_cast<uint32_t>(strip.size()));
                    out.insert(out.end(), strip.begin(), strip.end());
                }
                // These replace any 273 or 279 entry the test has set; pass bWriteTags as false to
                // keep its own.
                entries[273] = {4, static_cast<uint32_t>(offsets.size()), offsets, {}};
                entries[279] = {4, static_cast<uint32_t>(counts.size()), counts, {}};
            } else {
                for (const auto& strip : page.strips) {
                    out.insert(out.end(), strip.begin(), strip.end());
                }
            }
            // Values that do not fit in 4 bytes go before the directory.
            std::map<uint16_t, uint32_t> valueOffsets;
            for (const auto& [nTag, e] : entries) {
                std::vector<uint8_t> data = Encode(e);
                if (data.size() > 4) {
                    // Values and directories start at even offsets, as TIFF asks: a first strip of
                    // 3 bytes fills 8 to 10, so a zero goes in at 11 and the next block starts at
                    // 12.
                    if (out.size() % 2 != 0) {
                        out.push_back(0);
                    }
                    valueOffsets[nTag] = static_cast<uint32_t>(out.size());
                    out.insert(out.end(), data.begin(), data.end());
                }
            }
            if (out.size() % 2 != 0) {
                out.push_back(0);
            }
            PutAt(out, nLink, static_cast<uint32_t>(out.size()));
            Put(out, static_cast<uint32_t>(entries.size()), 2);
            for (const auto& [nTag, e] : entries) {
                Put(out, nTag, 2);
                Put(out, e.nType, 2);
                Put(out, e.nCount, 4);
                std::vector<uint8_t> data = Encode(e);
                if (data.size() > 4) {
                    Put(out, valueOffsets[nTag], 4);
                } else {
                    // Short values sit at the start of the 4-byte field in either byte order: a
                    // SHORT of 1 is 01 00 00 00 or 00 01 00 00.
                    data.resize(4, 0);
                    out.insert(out.end(), data.begin(), data.end());
                }
            }
            // The next page fills in this link; after the last page it stays 0, which ends the
            // chain.
            nLink = out.size();
            Put(out, 0, 4);
        }
        return out;
    }

private:
    struct TinyEntry {
        uint16_t nType = 0;
        uint32_t nCount = 0;
        std::vector<uint32_t> values;
        std::vector<uint8_t> bytes;
    };
    struct TinyPage {
        // Sorted by tag, the order TIFF requires in a directory, whatever order the test adds them
        // in. Setting a tag again replaces its entry.
        std::map<uint16_t, TinyEntry> entries;
        std::vector<std::vector<uint8_t>> strips;
        bool bStripTags = true;
    };

    std::map<uint16_t, TinyEntry>& Current()
    {
        if (m_pages.empty()) {
            m_pages.emplace_back();
        }
        return m_pages.back().entries;
    }

    void Put(std::vector<uint8_t>& out, uint32_t nValue, int nBytes) const
    {
        for (int i = 0; i < nBytes; ++i) {
            // For two bytes of 0x0102, big-endian shifts by 8 then 0 and gives 01 02;
            // little-endian shifts by 0 then 8 and gives 02 01.
            const int nShift = m_bBigEndian ? 8 * (nBytes - 1 - i) : 8 * i;
            out.push_back(static_cast<uint8_t>(nValue >> nShift));
        }
    }
    void PutAt(std::vector<uint8_t>& out, size_t nPos, uint32_t nValue) const
    {
        std::vector<uint8_t> bytes;
        Put(bytes, nValue, 4);
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(nPos));
    }
    std::vector<uint8_t> Encode(const TinyEntry& e) const
    {
        if (!e.bytes.empty() || e.values.empty()) {
            return e.bytes;
        }
        std::vector<uint8_t> data;
        const int nSize = e.nType == 3 ? 2 : 4;
        for (uint32_t v : e.values) {
            Put(data, v, nSize);
        }
        return data;
    }

    bool m_bBigEndian;
    std::vector<TinyPage> m_pages;
};

}  // namespace kv::test
