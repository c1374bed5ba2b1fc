// Capability negotiation as an application that knows only the TWAIN standard sees it: every
// entry with every message, the values that MSG_SET takes and turns away, MSG_RESET, the
// couplings between entries, unknown capabilities and malformed containers.
#include "CapNegotiator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

// Each test program names the suite after the path its requests take.
#ifndef KV_CAP_SUITE
#define KV_CAP_SUITE CapNegotiation
#endif

namespace {

constexpr TW_BOOL kTrue = 1;
constexpr TW_BOOL kFalse = 0;

// The raw 32-bit field of a TW_FIX32 with these parts.
constexpr TW_UINT32 Fx(int nWhole, TW_UINT16 wFrac = 0)
{
    // The whole part fills the low half and the fraction the high half, as TW_FIX32 lies in
    // little-endian memory. Fx(1, 52429) is 0xCCCD0001, about 1.8. The cast to 16 bits keeps a
    // negative whole part out of the fraction: Fx(-1) is 0x0000FFFF.
    return static_cast<TW_UINT16>(nWhole) | (static_cast<TW_UINT32>(wFrac) << 16);
}

// Gives the width in bytes of one item. The table is indexed by the TWTY_ code itself, so its
// order must follow those codes: TWTY_FIX32 is 7 and finds 4, TWTY_STR255 is 12 and finds 256. A
// code past the table gives 0.
TW_UINT16 ItemSize(TW_UINT16 wType)
{
    constexpr TW_UINT16 kSizes[] = {1, 2, 4, 1, 2, 4, 2, 4, 16, 34, 66, 130, 256};
    return wType < std::size(kSizes) ? kSizes[wType] : 0;
}

// A container as the application reads it: ConType, ItemType and its numbers.
//   TW_ONEVALUE:    {Item}
//   TW_ENUMERATION: {NumItems, CurrentIndex, DefaultIndex, items...}
//   TW_RANGE:       {MinValue, MaxValue, StepSize, DefaultValue, CurrentValue}
//   TW_ARRAY:       {NumItems, items...}
struct Container {
    // The two codes belong to the answer, not to the container block. They default to success, and
    // a failed request is described by its codes with both types 0 and no values.
    TW_UINT16 wRC = TWRC_SUCCESS;
    TW_UINT16 wCC = TWCC_SUCCESS;
    TW_UINT16 wConType = 0;
    TW_UINT16 wItemType = 0;
    std::vector<TW_UINT32> values;
};

// The success codes are filled in so that one object can serve both as an expected answer and as a
// container to offer; Build ignores the codes.
Container OneValue(TW_UINT16 wType, TW_UINT32 dwItem)
{
    return {TWRC_SUCCESS, TWCC_SUCCESS, TWON_ONEVALUE, wType, {dwItem}};
}

Container Enumeration(TW_UINT32 dwCurrent, TW_UINT32 dwDefault, std::initializer_list<TW_UINT32> items)
{
    // The count comes from the list, and current and default are indexes into it, not values.
    // Enumeration(2, 0, {TWPT_BW, TWPT_GRAY, TWPT_RGB}) holds {3, 2, 0, 0, 1, 2}: RGB is current
    // and black and white is the default.
    Container c{TWRC_SUCCESS,
                TWCC_SUCCESS,
                TWON_ENUMERATION,
                TWTY_UINT16,
                {static_cast<TW_UINT32>(items.size()), dwCurrent, dwDefault}};
    c.values.insert(c.values.end(), items);
    return c;
}

// The default comes before the current value, in the field order of TW_RANGE. Both are plain
// TW_UINT32, so swapped arguments would compile without complaint.
Container Range(TW_UINT32 dwMin, TW_UINT32 dwMax, TW_UINT32 dwStep, TW_UINT32 dwDefault, TW_UINT32 dwCurrent)
{
    return {TWRC_SUCCESS, TWCC_SUCCESS, TWON_RANGE, TWTY_FIX32, {dwMin, dwMax, dwStep, dwDefault, dwCurrent}};
}

// Equals what Read returns for a failed request, so refusals can stand in the expectation tables
// next to real containers.
Container Failure(TW_UINT16 wCC)
{
    return {TWRC_FAILURE, wCC, 0, 0, {}};
}

// Identifiers of the negotiable entries, in entry order.
const std::vector<TW_UINT32> kSupported = {
    CAP_XFERCOUNT,      ICAP_COMPRESSION,  ICAP_PIXELTYPE,    ICAP_UNITS,          ICAP_XFERMECH,
    ICAP_BITDEPTH,      ICAP_BITORDER,     ICAP_XRESOLUTION,  ICAP_YRESOLUTION,    ICAP_PHYSICALHEIGHT,
    ICAP_PHYSICALWIDTH, ICAP_PIXELFLAVOR,  ICAP_PLANARCHUNKY, ICAP_SUPPORTEDSIZES, CAP_AUTOFEED,
    CAP_DEVICEONLINE,   CAP_FEEDERENABLED, CAP_FEEDERLOADED,  ICAP_BRIGHTNESS,     ICAP_GAMMA,
    ICAP_HIGHLIGHT,     ICAP_SHADOW,       ICAP_CONTRAST,     ICAP_THRESHOLD,      ICAP_IMAGEFILEFORMAT,
};

// The leading count is 25. CAP_SUPPORTEDCAPS, CAP_UICONTROLLABLE and CAP_ENABLEDSUIONLY are
// answered as well but are not in the list. The order counts too, because the comparison is item
// by item.
Container SupportedArray()
{
    Container c{TWRC_SUCCESS, TWCC_SUCCESS, TWON_ARRAY, TWTY_UINT16, {static_cast<TW_UINT32>(kSupported.size())}};
    c.values.insert(c.values.end(), kSupported.begin(), kSupported.end());
    return c;
}

// Puts every field into the text, so two containers with equal text are equal. Values appear as
// raw decimals: Fx(400) prints as 400, but Fx(1, 52429) as 3435986945.
std::string Describe(const Container& c)
{
    std::string text = "rc=" + std::to_string(c.wRC) + " cc=" + std::to_string(c.wCC) +
        " con=" + std::to_string(c.wConType) + " type=" + std::to_string(c.wItemType) + " {";
    for (TW_UINT32 v : c.values) {
        text += " " + std::to_string(v);
    }
    return text + " }";
}

// The suite name is a macro, so several programs can build the same cases under names of their
// own. Each test gets a fixture, and with it a negotiator, of its own.
class KV_CAP_SUITE : public ::testing::Test {
protected:
    // MakeNegotiator is defined by the program that links these cases, which is how they stay
    // independent of the path a request takes.
    void SetUp() override { m_pApp = MakeNegotiator(); }

    CapAnswer Send(TW_UINT16 wMsg, TW_CAPABILITY& cap) { return m_pApp->Send(wMsg, cap); }

    // Reads an answer's container the way an application does, then frees it with free().
    Container Read(TW_UINT16 wCap, TW_UINT16 wMsg)
    {
        // The application names no container type and brings no block; a successful answer
        // supplies both, and the block then belongs to the application.
        TW_CAPABILITY cap{wCap, TWON_DONTCARE16, nullptr};
        const CapAnswer answer = Send(wMsg, cap);
        Container c{answer.wRC, answer.wCC, 0, 0, {}};
        if (answer.wRC != TWRC_SUCCESS) {
            const TW_HANDLE hAfter = cap.hContainer;  // a copy: the record is packed
            EXPECT_EQ(hAfter, nullptr) << "a failed request hands over no block";
            return c;
        }
        void* pBlock = cap.hContainer;
        EXPECT_NE(pBlock, nullptr);
        // The expectation above does not stop the test, so this return keeps a null block away
        // from Decode.
        if (pBlock == nullptr) {
            return c;
        }
        c.wConType = cap.ConType;
        // A failed ASSERT inside Decode leaves only Decode. Control comes back here, so the block
        // is still freed and the values read so far are returned.
        Decode(c, pBlock);
        std::free(pBlock);
        return c;
    }

    // For 16-bit items. If no value came back it answers 0xFFFF, so a test that expects an
    // ordinary value fails instead of reading an empty vector.
    TW_UINT16 CurrentUInt16(TW_UINT16 wCap)
    {
        const Container c = Read(wCap, MSG_GETCURRENT);
        EXPECT_EQ(c.wRC, TWRC_SUCCESS);
        return c.values.empty() ? 0xFFFF : static_cast<TW_UINT16>(c.values[0]);
    }

    // For TW_FIX32 items, compared as raw bits with Fx(), so no rounding enters the comparison.
    TW_UINT32 CurrentRaw(TW_UINT16 wCap)
    {
        const Container c = Read(wCap, MSG_GETCURRENT);
        EXPECT_EQ(c.wRC, TWRC_SUCCESS);
        return c.values.empty() ? 0xFFFFFFFF : c.values[0];
    }

    // Offers a container held in a block that the application allocated.
    CapAnswer Offer(TW_UINT16 wCap, const Container& offered)
    {
        // The block stays the application's during the whole request: it is built here, must come
        // back under the same handle, and is freed after the answer.
        void* pBlock = Build(offered);
        TW_CAPABILITY cap{wCap, offered.wConType, pBlock};
        const CapAnswer answer = Send(MSG_SET, cap);
        const TW_HANDLE hAfter = cap.hContainer;
        EXPECT_EQ(hAfter, pBlock) << "MSG_SET leaves the application's block alone";
        std::free(pBlock);
        return answer;
    }

    // Takes any block, even a null or short one that Build would not make. The caller keeps the
    // block and frees it; the answer's handle is not checked here.
    CapAnswer OfferBlock(TW_UINT16 wCap, TW_UINT16 wConType, void* pBlock)
    {
        TW_CAPABILITY cap{wCap, wConType, pBlock};
        return Send(MSG_SET, cap);
    }

    // Sends no container. The new value is not part of the answer, so tests read it afterwards
    // with MSG_GETCURRENT.
    CapAnswer Reset(TW_UINT16 wCap)
    {
        TW_CAPABILITY cap{wCap, TWON_DONTCARE16, nullptr};
        const CapAnswer answer = Send(MSG_RESET, cap);
        const TW_HANDLE hAfter = cap.hContainer;
        EXPECT_EQ(hAfter, nullptr) << "MSG_RESET hands over no block";
        return answer;
    }

    std::unique_ptr<CNegotiator> m_pApp;

private:
    // Copies at most four bytes into a zeroed value, so a longer item yields just its first four
    // bytes. There is no sign extension: an INT16 of -1 comes out as 0x0000FFFF, which is the form
    // the expectation tables use.
    static TW_UINT32 ItemAt(const std::uint8_t* pBlock, std::size_t nOffset, TW_UINT16 wSize)
    {
        TW_UINT32 dwValue = 0;
        std::memcpy(&dwValue, pBlock + nOffset, std::min<std::size_t>(wSize, sizeof dwValue));
        return dwValue;
    }

    // Each fixed part is checked against the block size before it is read, and each count before
    // its items. Fields are copied with memcpy because after the two-byte type they are not
    // aligned for 32-bit access. It returns void since ASSERT needs that.
    void Decode(Container& c, void* pBlock)
    {
        const auto* p = static_cast<const std::uint8_t*>(pBlock);
        const std::size_t nSize = m_pApp->BlockSize(pBlock);
        // Every container begins with its two-byte item type, so this much is needed before the
        // kind of container matters.
        ASSERT_GE(nSize, 2u);
        std::memcpy(&c.wItemType, p, 2);
        const TW_UINT16 wItemSize = ItemSize(c.wItemType);
        std::size_t nExpectedSize = 0;
        switch (c.wConType) {
        case TWON_ONEVALUE:
            // The Item field takes four bytes even for a smaller type: a UINT16 needs 2 + 4 = 6
            // bytes, a TWTY_STR255 needs 2 + 256 = 258.
            nExpectedSize = 2 + std::max<std::size_t>(wItemSize, 4);
            ASSERT_GE(nSize, nExpectedSize);
            c.values.push_back(ItemAt(p, 2, wItemSize));
            break;
        case TWON_ENUMERATION: {
            // The fixed part is the type and three 32-bit fields, 2 + 3 * 4 = 14 bytes.
            ASSERT_GE(nSize, 14u);
            TW_UINT32 dwHeader[3];
            std::memcpy(dwHeader, p + 2, sizeof dwHeader);
            // The extra byte is the one-element ItemList that sizeof(TW_ENUMERATION) already
            // counts. Three UINT16 items make 14 + 6 + 1 = 21. The count is widened first so that
            // the product is not cut to 32 bits.
            nExpectedSize = 14 + std::size_t{dwHeader[0]} * wItemSize + 1;
            ASSERT_GE(nSize, nExpectedSize);
            c.values.assign(dwHeader, dwHeader + 3);
            for (TW_UINT32 i = 0; i < dwHeader[0]; ++i) {
                c.values.push_back(ItemAt(p, 14 + std::size_t{i} * wItemSize, wItemSize));
            }
            break;
        }
        case TWON_RANGE: {
            // The type and five 32-bit fields, 2 + 5 * 4. A range stores its numbers in four bytes
            // each, whatever the item type.
            nExpectedSize = 22;
            ASSERT_GE(nSize, nExpectedSize);
            TW_UINT32 dwFields[5];
            std::memcpy(dwFields, p + 2, sizeof dwFields);
            c.values.assign(dwFields, dwFields + 5);
            break;
        }
        case TWON_ARRAY: {
            ASSERT_GE(nSize, 6u);
            TW_UINT32 dwCount;
            std::memcpy(&dwCount, p + 2, sizeof dwCount);
            // Built like the enumeration but with the count as its sole header field: the 25
            // supported capabilities take 6 + 50 + 1 = 57 bytes.
            nExpectedSize = 6 + std::size_t{dwCount} * wItemSize + 1;
            ASSERT_GE(nSize, nExpectedSize);
            c.values.push_back(dwCount);
            for (TW_UINT32 i = 0; i < dwCount; ++i) {
                c.values.push_back(ItemAt(p, 6 + std::size_t{i} * wItemSize, wItemSize));
            }
            break;
        }
        default: ADD_FAILURE() << "unknown container type " << c.wConType; return;
        }
        // Where sizes are not exact, nSize may include slack from the heap, so just the lower
        // bounds above can be checked.
        if (m_pApp->ExactSizes()) {
            EXPECT_EQ(nSize, nExpectedSize) << "block size as allocated";
        }
    }

    // The smallest block that holds the container's header and items.
    static void* Build(const Container& c)
    {
        // The counterpart of Decode, but without the extra list byte that Decode expects in
        // answers: three UINT16 items take 20 bytes here and 21 there. The source must therefore
        // accept a block that ends right after its last item.
        const TW_UINT16 wItemSize = ItemSize(c.wItemType);
        std::vector<std::uint8_t> bytes(2);
        std::memcpy(bytes.data(), &c.wItemType, 2);
        const auto put32 = [&bytes](TW_UINT32 v) {
            const auto* q = reinterpret_cast<const std::uint8_t*>(&v);
            bytes.insert(bytes.end(), q, q + 4);
        };
        const auto putItem = [&bytes, wItemSize](TW_UINT32 v) {
            const auto* q = reinterpret_cast<const std::uint8_t*>(&v);
            // Writes the low bytes of the value, so a UINT16 takes two of the four, which relies
            // on little-endian order. The resize that follows fills a wider item, such as a
            // string, with zeros up to its full width.
            bytes.insert(bytes.end(), q, q + std::min<std::size_t>(wItemSize, 4));
            bytes.resize(bytes.size() + (wItemSize > 4 ? wItemSize - 4 : 0));
        };
        switch (c.wConType) {
        case TWON_ONEVALUE:
            putItem(c.values.at(0));
            // A small item is padded to the full record: type and UINT16 give 4 bytes and grow to
            // 6. The max keeps an item that is longer than the record from being cut.
            bytes.resize(std::max<std::size_t>(bytes.size(), sizeof(TW_ONEVALUE)));
            break;
        case TWON_ENUMERATION:
            // The count is written as the case gives it and is not derived from the items. at()
            // throws if a case forgets a header field.
            for (std::size_t i = 0; i < 3; ++i) {
                put32(c.values.at(i));
            }
            for (std::size_t i = 3; i < c.values.size(); ++i) {
                putItem(c.values[i]);
            }
            break;
        case TWON_RANGE:
            // The range fields keep four bytes even when the item type is TWTY_UINT16, so putItem
            // would give the wrong layout here.
            for (TW_UINT32 v : c.values) {
                put32(v);
            }
            break;
        case TWON_ARRAY:
            put32(c.values.at(0));
            for (std::size_t i = 1; i < c.values.size(); ++i) {
                putItem(c.values[i]);
            }
            break;
        default: break;
        }
        // The allocation has exactly the size of the contents, so where block sizes are exact, a
        // read past the last item leaves the block.
        void* pBlock = std::malloc(bytes.size());
        std::memcpy(pBlock, bytes.data(), bytes.size());
        return pBlock;
    }
};

// ---------------------------------------------------------------------------------------------
// Every entry with MSG_GET, MSG_GETCURRENT and MSG_GETDEFAULT on a fresh session.

struct ReadCase {
    const char* pszName;
    TW_UINT16 wCap;
    // Three separate expectations, because they can differ: the pixel type offers a list, starts
    // at RGB and has black and white as its default.
    Container get;
    Container current;
    Container byDefault;
};

const std::vector<ReadCase>& ReadCases()
{
    // Built on the first call and shared afterwards. In the enumeration rows current and default
    // are indexes, in the one-value rows they are the values themselves. The transfer count 0xFFFF
    // is -1 as INT16. The gamma step 6554 / 65536 is about 0.1. The bit depth answers 24 even as
    // its default, because it goes by the current pixel type, RGB, and not by the default one.
    static const std::vector<ReadCase> cases = {
        {"CAP_XFERCOUNT", CAP_XFERCOUNT, OneValue(TWTY_INT16, 0xFFFF), OneValue(TWTY_INT16, 0xFFFF),
         OneValue(TWTY_INT16, 0xFFFF)},
        {"ICAP_COMPRESSION", ICAP_COMPRESSION, Enumeration(0, 0, {TWCP_NONE}), OneValue(TWTY_UINT16, TWCP_NONE),
         OneValue(TWTY_UINT16, TWCP_NONE)},
        {"ICAP_PIXELTYPE", ICAP_PIXELTYPE, Enumeration(2, 0, {TWPT_BW, TWPT_GRAY, TWPT_RGB}),
         OneValue(TWTY_UINT16, TWPT_RGB), OneValue(TWTY_UINT16, TWPT_BW)},
        {"ICAP_UNITS", ICAP_UNITS, Enumeration(0, 0, {TWUN_INCHES}), OneValue(TWTY_UINT16, TWUN_INCHES),
         OneValue(TWTY_UINT16, TWUN_INCHES)},
        {"ICAP_XFERMECH", ICAP_XFERMECH, Enumeration(0, 0, {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY}),
         OneValue(TWTY_UINT16, TWSX_NATIVE), OneValue(TWTY_UINT16, TWSX_NATIVE)},
        {"ICAP_BITDEPTH", ICAP_BITDEPTH, Enumeration(0, 0, {24}), OneValue(TWTY_UINT16, 24), OneValue(TWTY_UINT16, 24)},
        {"ICAP_BITORDER", ICAP_BITORDER, OneValue(TWTY_UINT16, TWBO_MSBFIRST), OneValue(TWTY_UINT16, TWBO_MSBFIRST),
         OneValue(TWTY_UINT16, TWBO_MSBFIRST)},
        {"ICAP_XRESOLUTION", ICAP_XRESOLUTION, Range(Fx(4), Fx(800), Fx(1), Fx(400), Fx(400)),
         OneValue(TWTY_FIX32, Fx(400)), OneValue(TWTY_FIX32, Fx(400))},
        {"ICAP_YRESOLUTION", ICAP_YRESOLUTION, Range(Fx(4), Fx(800), Fx(1), Fx(400), Fx(400)),
         OneValue(TWTY_FIX32, Fx(400)), OneValue(TWTY_FIX32, Fx(400))},
        {"ICAP_PHYSICALHEIGHT", ICAP_PHYSICALHEIGHT, Failure(TWCC_BADVALUE), Failure(TWCC_BADVALUE),
         Failure(TWCC_BADVALUE)},
        {"ICAP_PHYSICALWIDTH", ICAP_PHYSICALWIDTH, Failure(TWCC_BADVALUE), Failure(TWCC_BADVALUE),
         Failure(TWCC_BADVALUE)},
        {"ICAP_PIXELFLAVOR", ICAP_PIXELFLAVOR, Enumeration(0, 0, {TWPF_CHOCOLATE}),
         OneValue(TWTY_UINT16, TWPF_CHOCOLATE), OneValue(TWTY_UINT16, TWPF_CHOCOLATE)},
        {"ICAP_PLANARCHUNKY", ICAP_PLANARCHUNKY, Enumeration(0, 0, {TWPC_CHUNKY}), OneValue(TWTY_UINT16, TWPC_CHUNKY),
         OneValue(TWTY_UINT16, TWPC_CHUNKY)},
        {"ICAP_SUPPORTEDSIZES", ICAP_SUPPORTEDSIZES,
         Enumeration(0, 0, {TWSS_NONE, TWSS_A3, TWSS_A4LETTER, TWSS_JISB4, TWSS_B5LETTER}),
         OneValue(TWTY_UINT16, TWSS_NONE), OneValue(TWTY_UINT16, TWSS_NONE)},
        {"CAP_AUTOFEED", CAP_AUTOFEED, Failure(TWCC_CAPUNSUPPORTED), Failure(TWCC_CAPUNSUPPORTED),
         Failure(TWCC_CAPUNSUPPORTED)},
        {"CAP_DEVICEONLINE", CAP_DEVICEONLINE, OneValue(TWTY_BOOL, kTrue), OneValue(TWTY_BOOL, kTrue),
         OneValue(TWTY_BOOL, kTrue)},
        {"CAP_FEEDERENABLED", CAP_FEEDERENABLED, OneValue(TWTY_BOOL, kFalse), OneValue(TWTY_BOOL, kFalse),
         OneValue(TWTY_BOOL, kFalse)},
        {"CAP_FEEDERLOADED", CAP_FEEDERLOADED, OneValue(TWTY_BOOL, kFalse), OneValue(TWTY_BOOL, kFalse),
         OneValue(TWTY_BOOL, kFalse)},
        {"ICAP_BRIGHTNESS", ICAP_BRIGHTNESS, Range(Fx(-100), Fx(100), Fx(1), Fx(0), Fx(0)), OneValue(TWTY_FIX32, Fx(0)),
         OneValue(TWTY_FIX32, Fx(0))},
        {"ICAP_GAMMA", ICAP_GAMMA, Range(Fx(0, 6554), Fx(10), Fx(0, 6554), Fx(1, 52429), Fx(1, 52429)),
         OneValue(TWTY_FIX32, Fx(1, 52429)), OneValue(TWTY_FIX32, Fx(1, 52429))},
        {"ICAP_HIGHLIGHT", ICAP_HIGHLIGHT, Range(Fx(0), Fx(255), Fx(1), Fx(255), Fx(255)),
         OneValue(TWTY_FIX32, Fx(255)), OneValue(TWTY_FIX32, Fx(255))},
        {"ICAP_SHADOW", ICAP_SHADOW, Range(Fx(0), Fx(255), Fx(1), Fx(0), Fx(0)), OneValue(TWTY_FIX32, Fx(0)),
         OneValue(TWTY_FIX32, Fx(0))},
        {"ICAP_CONTRAST", ICAP_CONTRAST, Range(Fx(-100), Fx(100), Fx(1), Fx(0), Fx(0)), OneValue(TWTY_FIX32, Fx(0)),
         OneValue(TWTY_FIX32, Fx(0))},
        {"ICAP_THRESHOLD", ICAP_THRESHOLD, Range(Fx(1), Fx(254), Fx(1), Fx(127), Fx(127)),
         OneValue(TWTY_FIX32, Fx(127)), OneValue(TWTY_FIX32, Fx(127))},
        {"ICAP_IMAGEFILEFORMAT", ICAP_IMAGEFILEFORMAT, Enumeration(0, 0, {TWFF_BMP, TWFF_TIFF, TWFF_PNG}),
         OneValue(TWTY_UINT16, TWFF_BMP), OneValue(TWTY_UINT16, TWFF_BMP)},
        {"CAP_SUPPORTEDCAPS", CAP_SUPPORTEDCAPS, SupportedArray(), SupportedArray(), SupportedArray()},
        {"CAP_UICONTROLLABLE", CAP_UICONTROLLABLE, OneValue(TWTY_BOOL, kFalse), OneValue(TWTY_BOOL, kFalse),
         OneValue(TWTY_BOOL, kFalse)},
        {"CAP_ENABLEDSUIONLY", CAP_ENABLEDSUIONLY, OneValue(TWTY_BOOL, kTrue), OneValue(TWTY_BOOL, kTrue),
         OneValue(TWTY_BOOL, kTrue)},
    };
    return cases;
}

// Compares the descriptions, so a failure prints both containers whole. It does not stop the test,
// and the remaining rows still run.
void ExpectSame(const Container& actual, const Container& expected)
{
    EXPECT_EQ(Describe(actual), Describe(expected));
}

TEST_F(KV_CAP_SUITE, EveryEntryAnswersEveryReadMessage)
{
    // The 25 listed capabilities plus the three that are answered but not listed. A new entry has
    // to raise this number together with its row.
    ASSERT_EQ(ReadCases().size(), 28u);
    // All rows share one session without a reopen, so a read that changed a value would show up in
    // a later answer.
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.pszName);
        {
            SCOPED_TRACE("MSG_GET");
            ExpectSame(Read(c.wCap, MSG_GET), c.get);
        }
        {
            SCOPED_TRACE("MSG_GETCURRENT");
            ExpectSame(Read(c.wCap, MSG_GETCURRENT), c.current);
        }
        {
            SCOPED_TRACE("MSG_GETDEFAULT");
            ExpectSame(Read(c.wCap, MSG_GETDEFAULT), c.byDefault);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// MSG_SET on a fresh session: what is taken, what is turned away, and the value afterwards.

struct SetCase {
    const char* pszName;
    TW_UINT16 wCap;
    // Often wrong on purpose, in item type, container type or value.
    Container offered;
    TW_UINT16 wCC;      // the answer; TWRC_SUCCESS exactly when TWCC_SUCCESS
    Container current;  // MSG_GETCURRENT afterwards
};

// The count is an argument of its own, so that an index can be set against it: count 2 with
// current index 2 points just past the list, whose last index is 1. The default index is fixed at
// 0.
Container OfferedEnumeration(TW_UINT16 wType, TW_UINT32 dwCount, TW_UINT32 dwCurrent,
                             std::initializer_list<TW_UINT32> items)
{
    Container c{TWRC_SUCCESS, TWCC_SUCCESS, TWON_ENUMERATION, wType, {dwCount, dwCurrent, 0}};
    c.values.insert(c.values.end(), items);
    return c;
}

Container OfferedRange(TW_UINT16 wType, TW_UINT32 dwCurrent)
{
    // The bounds, the step and the default are all zero. The row that is accepted with current
    // value 250 shows that the source takes just the current value and holds it against its own
    // bounds, not the offered ones.
    return {TWRC_SUCCESS, TWCC_SUCCESS, TWON_RANGE, wType, {0, 0, 0, 0, dwCurrent}};
}

const std::vector<SetCase>& SetCases()
{
    // The values a fresh session starts with, expected again after each refused offer. x400 also
    // serves the y resolution.
    const Container rgb = OneValue(TWTY_UINT16, TWPT_RGB);
    const Container x400 = OneValue(TWTY_FIX32, Fx(400));
    // Limits are tested at the limit and one step past it: 800 is taken, Fx(800, 1) is 800 +
    // 1/65536 and refused, and Fx(3, 65535) lies just below 4. Fractions count upwards from the
    // whole part, so -100.5 is written as -101 + 32768/65536. Types must match exactly, not just
    // in width: BOOL is as wide as UINT16 and UINT32 as FIX32, yet both are refused. In {9, 9,
    // TWPT_BW} with index 2 just the chosen item has to be valid.
    static const std::vector<SetCase> cases = {
        {"xfercount 5", CAP_XFERCOUNT, OneValue(TWTY_INT16, 5), TWCC_SUCCESS, OneValue(TWTY_INT16, 5)},
        {"xfercount as INT32", CAP_XFERCOUNT, OneValue(TWTY_INT32, 5), TWCC_BADVALUE, OneValue(TWTY_INT16, 0xFFFF)},
        {"xfercount as enumeration", CAP_XFERCOUNT, OfferedEnumeration(TWTY_INT16, 1, 0, {5}), TWCC_BADVALUE,
         OneValue(TWTY_INT16, 0xFFFF)},
        {"compression none", ICAP_COMPRESSION, OneValue(TWTY_UINT16, TWCP_NONE), TWCC_SUCCESS,
         OneValue(TWTY_UINT16, TWCP_NONE)},
        {"compression jpeg", ICAP_COMPRESSION, OneValue(TWTY_UINT16, TWCP_JPEG), TWCC_BADVALUE,
         OneValue(TWTY_UINT16, TWCP_NONE)},
        {"pixel type gray", ICAP_PIXELTYPE, OneValue(TWTY_UINT16, TWPT_GRAY), TWCC_SUCCESS,
         OneValue(TWTY_UINT16, TWPT_GRAY)},
        {"pixel type palette", ICAP_PIXELTYPE, OneValue(TWTY_UINT16, TWPT_PALETTE), TWCC_BADVALUE, rgb},
        {"pixel type as UINT32", ICAP_PIXELTYPE, OneValue(TWTY_UINT32, TWPT_GRAY), TWCC_BADVALUE, rgb},
        {"pixel type as BOOL", ICAP_PIXELTYPE, OneValue(TWTY_BOOL, TWPT_GRAY), TWCC_BADVALUE, rgb},
        {"pixel type by enumeration", ICAP_PIXELTYPE, OfferedEnumeration(TWTY_UINT16, 3, 2, {9, 9, TWPT_BW}),
         TWCC_SUCCESS, OneValue(TWTY_UINT16, TWPT_BW)},
        {"pixel type by enumeration of another type", ICAP_PIXELTYPE, OfferedEnumeration(TWTY_UINT32, 1, 0, {TWPT_BW}),
         TWCC_BADVALUE, rgb},
        {"pixel type by enumeration, index past the list", ICAP_PIXELTYPE,
         OfferedEnumeration(TWTY_UINT16, 2, 2, {TWPT_BW, TWPT_GRAY}), TWCC_BADVALUE, rgb},
        {"pixel type by range", ICAP_PIXELTYPE, OfferedRange(TWTY_UINT16, TWPT_BW), TWCC_BADVALUE, rgb},
        {"units inches", ICAP_UNITS, OneValue(TWTY_UINT16, TWUN_INCHES), TWCC_SUCCESS,
         OneValue(TWTY_UINT16, TWUN_INCHES)},
        {"units centimetres", ICAP_UNITS, OneValue(TWTY_UINT16, TWUN_CENTIMETERS), TWCC_BADVALUE,
         OneValue(TWTY_UINT16, TWUN_INCHES)},
        {"xfermech memory", ICAP_XFERMECH, OneValue(TWTY_UINT16, TWSX_MEMORY), TWCC_SUCCESS,
         OneValue(TWTY_UINT16, TWSX_MEMORY)},
        {"xfermech 5", ICAP_XFERMECH, OneValue(TWTY_UINT16, 5), TWCC_BADVALUE, OneValue(TWTY_UINT16, TWSX_NATIVE)},
        {"bit depth is read-only", ICAP_BITDEPTH, OneValue(TWTY_UINT16, 24), TWCC_CAPUNSUPPORTED,
         OneValue(TWTY_UINT16, 24)},
        {"bit order is read-only", ICAP_BITORDER, OneValue(TWTY_UINT16, TWBO_LSBFIRST), TWCC_CAPUNSUPPORTED,
         OneValue(TWTY_UINT16, TWBO_MSBFIRST)},
        {"x resolution 300", ICAP_XRESOLUTION, OneValue(TWTY_FIX32, Fx(300)), TWCC_SUCCESS,
         OneValue(TWTY_FIX32, Fx(300))},
        {"x resolution 800 (maximum)", ICAP_XRESOLUTION, OneValue(TWTY_FIX32, Fx(800)), TWCC_SUCCESS,
         OneValue(TWTY_FIX32, Fx(800))},
        {"x resolution 4 (minimum)", ICAP_XRESOLUTION, OneValue(TWTY_FIX32, Fx(4)), TWCC_SUCCESS,
         OneValue(TWTY_FIX32, Fx(4))},
        {"x resolution past the maximum", ICAP_XRESOLUTION, OneValue(TWTY_FIX32, Fx(800, 1)), TWCC_BADVALUE, x400},
        {"x resolution below the minimum", ICAP_XRESOLUTION, OneValue(TWTY_FIX32, Fx(3, 65535)), TWCC_BADVALUE, x400},
        {"x resolution as UINT16", ICAP_XRESOLUTION, OneValue(TWTY_UINT16, 300), TWCC_BADVALUE, x400},
        {"x resolution as UINT32", ICAP_XRESOLUTION, OneValue(TWTY_UINT32, Fx(300)), TWCC_BADVALUE, x400},
        {"x resolution by range", ICAP_XRESOLUTION, OfferedRange(TWTY_FIX32, Fx(250)), TWCC_SUCCESS,
         OneValue(TWTY_FIX32, Fx(250))},
        {"x resolution by range out of bounds", ICAP_XRESOLUTION, OfferedRange(TWTY_FIX32, Fx(1000)), TWCC_BADVALUE,
         x400},
        {"x resolution by range of another type", ICAP_XRESOLUTION, OfferedRange(TWTY_INT32, Fx(300)), TWCC_BADVALUE,
         x400},
        {"x resolution by enumeration", ICAP_XRESOLUTION, OfferedEnumeration(TWTY_FIX32, 1, 0, {Fx(300)}),
         TWCC_BADVALUE, x400},
        {"y resolution 150", ICAP_YRESOLUTION, OneValue(TWTY_FIX32, Fx(150)), TWCC_SUCCESS,
         OneValue(TWTY_FIX32, Fx(150))},
        {"y resolution 0", ICAP_YRESOLUTION, OneValue(TWTY_FIX32, Fx(0)), TWCC_BADVALUE, x400},
        {"physical height is read-only", ICAP_PHYSICALHEIGHT, OneValue(TWTY_FIX32, Fx(11)), TWCC_CAPUNSUPPORTED,
         Failure(TWCC_BADVALUE)},
        {"physical width is read-only", ICAP_PHYSICALWIDTH, OneValue(TWTY_FIX32, Fx(8)), TWCC_CAPUNSUPPORTED,
         Failure(TWCC_BADVALUE)},
        {"pixel flavor chocolate", ICAP_PIXELFLAVOR, OneValue(TWTY_UINT16, TWPF_CHOCOLATE), TWCC_SUCCESS,
         OneValue(TWTY_UINT16, TWPF_CHOCOLATE)},
        {"pixel flavor vanilla", ICAP_PIXELFLAVOR, OneValue(TWTY_UINT16, TWPF_VANILLA), TWCC_BADVALUE,
         OneValue(TWTY_UINT16, TWPF_CHOCOLATE)},
        {"planar", ICAP_PLANARCHUNKY, OneValue(TWTY_UINT16, TWPC_PLANAR), TWCC_BADVALUE,
         OneValue(TWTY_UINT16, TWPC_CHUNKY)},
        {"chunky", ICAP_PLANARCHUNKY, OneValue(TWTY_UINT16, TWPC_CHUNKY), TWCC_SUCCESS,
         OneValue(TWTY_UINT16, TWPC_CHUNKY)},
        {"size JIS B4", ICAP_SUPPORTEDSIZES, OneValue(TWTY_UINT16, TWSS_JISB4), TWCC_SUCCESS,
         OneValue(TWTY_UINT16, TWSS_JISB4)},
        {"size US letter", ICAP_SUPPORTEDSIZES, OneValue(TWTY_UINT16, TWSS_USLETTER), TWCC_BADVALUE,
         OneValue(TWTY_UINT16, TWSS_NONE)},
        {"autofeed without a feeder", CAP_AUTOFEED, OneValue(TWTY_BOOL, kFalse), TWCC_CAPUNSUPPORTED,
         Failure(TWCC_CAPUNSUPPORTED)},
        {"device online is read-only", CAP_DEVICEONLINE, OneValue(TWTY_BOOL, kFalse), TWCC_CAPUNSUPPORTED,
         OneValue(TWTY_BOOL, kTrue)},
        {"feeder enabled is read-only", CAP_FEEDERENABLED, OneValue(TWTY_BOOL, kTrue), TWCC_CAPUNSUPPORTED,
         OneValue(TWTY_BOOL, kFalse)},
        {"feeder loaded is read-only", CAP_FEEDERLOADED, OneValue(TWTY_BOOL, kTrue), TWCC_CAPUNSUPPORTED,
         OneValue(TWTY_BOOL, kFalse)},
        {"brightness 50", ICAP_BRIGHTNESS, OneValue(TWTY_FIX32, Fx(50)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(50))},
        {"brightness -100", ICAP_BRIGHTNESS, OneValue(TWTY_FIX32, Fx(-100)), TWCC_SUCCESS,
         OneValue(TWTY_FIX32, Fx(-100))},
        {"brightness 500", ICAP_BRIGHTNESS, OneValue(TWTY_FIX32, Fx(500)), TWCC_BADVALUE, OneValue(TWTY_FIX32, Fx(0))},
        {"brightness -100.5", ICAP_BRIGHTNESS, OneValue(TWTY_FIX32, Fx(-101, 32768)), TWCC_BADVALUE,
         OneValue(TWTY_FIX32, Fx(0))},
        {"gamma 2.2", ICAP_GAMMA, OneValue(TWTY_FIX32, Fx(2, 13107)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(2, 13107))},
        {"gamma 0.05", ICAP_GAMMA, OneValue(TWTY_FIX32, Fx(0, 3277)), TWCC_BADVALUE,
         OneValue(TWTY_FIX32, Fx(1, 52429))},
        {"highlight 200", ICAP_HIGHLIGHT, OneValue(TWTY_FIX32, Fx(200)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(200))},
        {"highlight 256", ICAP_HIGHLIGHT, OneValue(TWTY_FIX32, Fx(256)), TWCC_BADVALUE, OneValue(TWTY_FIX32, Fx(255))},
        {"shadow 10", ICAP_SHADOW, OneValue(TWTY_FIX32, Fx(10)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(10))},
        {"shadow -1", ICAP_SHADOW, OneValue(TWTY_FIX32, Fx(-1)), TWCC_BADVALUE, OneValue(TWTY_FIX32, Fx(0))},
        {"contrast -50", ICAP_CONTRAST, OneValue(TWTY_FIX32, Fx(-50)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(-50))},
        {"contrast 101", ICAP_CONTRAST, OneValue(TWTY_FIX32, Fx(101)), TWCC_BADVALUE, OneValue(TWTY_FIX32, Fx(0))},
        {"threshold 128", ICAP_THRESHOLD, OneValue(TWTY_FIX32, Fx(128)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(128))},
        {"threshold 0", ICAP_THRESHOLD, OneValue(TWTY_FIX32, Fx(0)), TWCC_BADVALUE, OneValue(TWTY_FIX32, Fx(127))},
        {"threshold 255", ICAP_THRESHOLD, OneValue(TWTY_FIX32, Fx(255)), TWCC_BADVALUE, OneValue(TWTY_FIX32, Fx(127))},
        {"file format TIFF", ICAP_IMAGEFILEFORMAT, OneValue(TWTY_UINT16, TWFF_TIFF), TWCC_SUCCESS,
         OneValue(TWTY_UINT16, TWFF_TIFF)},
        {"file format PNG", ICAP_IMAGEFILEFORMAT, OneValue(TWTY_UINT16, TWFF_PNG), TWCC_SUCCESS,
         OneValue(TWTY_UINT16, TWFF_PNG)},
        {"file format JFIF is not written", ICAP_IMAGEFILEFORMAT, OneValue(TWTY_UINT16, TWFF_JFIF), TWCC_BADVALUE,
         OneValue(TWTY_UINT16, TWFF_BMP)},
        {"supported caps is refused", CAP_SUPPORTEDCAPS, OneValue(TWTY_UINT16, CAP_XFERCOUNT), TWCC_CAPUNSUPPORTED,
         SupportedArray()},
        {"ui controllable is refused", CAP_UICONTROLLABLE, OneValue(TWTY_BOOL, kTrue), TWCC_CAPUNSUPPORTED,
         OneValue(TWTY_BOOL, kFalse)},
        {"enable ds ui only is refused", CAP_ENABLEDSUIONLY, OneValue(TWTY_BOOL, kFalse), TWCC_CAPUNSUPPORTED,
         OneValue(TWTY_BOOL, kTrue)},
    };
    return cases;
}

TEST_F(KV_CAP_SUITE, SetTakesValidValuesAndTurnsAwayTheRest)
{
    // Most capabilities have several rows, so the rows themselves cannot be counted; the set
    // counts distinct identifiers and fails if a capability has no row.
    std::set<TW_UINT16> covered;
    for (const SetCase& c : SetCases()) {
        covered.insert(c.wCap);
    }
    ASSERT_EQ(covered.size(), 28u) << "every entry is offered a value";
    for (const SetCase& c : SetCases()) {
        SCOPED_TRACE(c.pszName);
        // Each row starts from a fresh session, which is why a refused offer can be compared with
        // the starting value whatever the row before it set.
        m_pApp->Reopen();
        const CapAnswer answer = Offer(c.wCap, c.offered);
        EXPECT_EQ(answer.wCC, c.wCC);
        // The table holds just the condition code; the return code follows from it, success for
        // TWCC_SUCCESS and failure for anything else.
        EXPECT_EQ(answer.wRC, c.wCC == TWCC_SUCCESS ? TWRC_SUCCESS : TWRC_FAILURE);
        // Read back even after a refusal, since a source could answer with an error and still have
        // stored the value.
        ExpectSame(Read(c.wCap, MSG_GETCURRENT), c.current);
    }
}

// ---------------------------------------------------------------------------------------------
// MSG_RESET after a value was set (or on a fresh session where nothing can be set).

struct ResetCase {
    const char* pszName;
    TW_UINT16 wCap;
    // When present, it has to be a value that MSG_SET accepts, preferably one that differs from
    // the default so that the reset has something to undo.
    Container before;  // offered first with MSG_SET when it has a container type
    TW_UINT16 wCC;
    Container current;
};

const std::vector<ResetCase>& ResetCases()
{
    // A default Container has container type 0, which the test takes as the sign to send no
    // MSG_SET first.
    const Container none{};
    // The pixel type needs no value set beforehand: a fresh session has RGB and the reset must go
    // to black and white. Read-only entries refuse the reset and keep their value. The physical
    // sizes answer TWCC_BADVALUE instead, the same code as when they are read.
    static const std::vector<ResetCase> cases = {
        {"xfercount", CAP_XFERCOUNT, OneValue(TWTY_INT16, 3), TWCC_SUCCESS, OneValue(TWTY_INT16, 0xFFFF)},
        {"compression", ICAP_COMPRESSION, none, TWCC_SUCCESS, OneValue(TWTY_UINT16, TWCP_NONE)},
        {"pixel type goes to its default", ICAP_PIXELTYPE, none, TWCC_SUCCESS, OneValue(TWTY_UINT16, TWPT_BW)},
        {"units", ICAP_UNITS, OneValue(TWTY_UINT16, TWUN_INCHES), TWCC_SUCCESS, OneValue(TWTY_UINT16, TWUN_INCHES)},
        {"xfermech", ICAP_XFERMECH, OneValue(TWTY_UINT16, TWSX_FILE), TWCC_SUCCESS, OneValue(TWTY_UINT16, TWSX_NATIVE)},
        {"bit depth is read-only", ICAP_BITDEPTH, none, TWCC_CAPUNSUPPORTED, OneValue(TWTY_UINT16, 24)},
        {"bit order is read-only", ICAP_BITORDER, none, TWCC_CAPUNSUPPORTED, OneValue(TWTY_UINT16, TWBO_MSBFIRST)},
        {"x resolution", ICAP_XRESOLUTION, OneValue(TWTY_FIX32, Fx(300)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(400))},
        {"y resolution", ICAP_YRESOLUTION, OneValue(TWTY_FIX32, Fx(72)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(400))},
        {"physical height has no default", ICAP_PHYSICALHEIGHT, none, TWCC_BADVALUE, Failure(TWCC_BADVALUE)},
        {"physical width has no default", ICAP_PHYSICALWIDTH, none, TWCC_BADVALUE, Failure(TWCC_BADVALUE)},
        {"pixel flavor", ICAP_PIXELFLAVOR, none, TWCC_SUCCESS, OneValue(TWTY_UINT16, TWPF_CHOCOLATE)},
        {"planar chunky", ICAP_PLANARCHUNKY, none, TWCC_SUCCESS, OneValue(TWTY_UINT16, TWPC_CHUNKY)},
        {"supported sizes", ICAP_SUPPORTEDSIZES, OneValue(TWTY_UINT16, TWSS_A3), TWCC_SUCCESS,
         OneValue(TWTY_UINT16, TWSS_NONE)},
        {"autofeed without a feeder", CAP_AUTOFEED, none, TWCC_CAPUNSUPPORTED, Failure(TWCC_CAPUNSUPPORTED)},
        {"device online", CAP_DEVICEONLINE, none, TWCC_CAPUNSUPPORTED, OneValue(TWTY_BOOL, kTrue)},
        {"feeder enabled", CAP_FEEDERENABLED, none, TWCC_CAPUNSUPPORTED, OneValue(TWTY_BOOL, kFalse)},
        {"feeder loaded", CAP_FEEDERLOADED, none, TWCC_CAPUNSUPPORTED, OneValue(TWTY_BOOL, kFalse)},
        {"brightness", ICAP_BRIGHTNESS, OneValue(TWTY_FIX32, Fx(-20)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(0))},
        {"gamma", ICAP_GAMMA, OneValue(TWTY_FIX32, Fx(3)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(1, 52429))},
        {"highlight", ICAP_HIGHLIGHT, OneValue(TWTY_FIX32, Fx(100)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(255))},
        {"shadow", ICAP_SHADOW, OneValue(TWTY_FIX32, Fx(100)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(0))},
        {"contrast", ICAP_CONTRAST, OneValue(TWTY_FIX32, Fx(100)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(0))},
        {"threshold", ICAP_THRESHOLD, OneValue(TWTY_FIX32, Fx(1)), TWCC_SUCCESS, OneValue(TWTY_FIX32, Fx(127))},
        {"file format", ICAP_IMAGEFILEFORMAT, OneValue(TWTY_UINT16, TWFF_PNG), TWCC_SUCCESS,
         OneValue(TWTY_UINT16, TWFF_BMP)},
        {"supported caps is refused", CAP_SUPPORTEDCAPS, none, TWCC_CAPUNSUPPORTED, SupportedArray()},
        {"ui controllable is refused", CAP_UICONTROLLABLE, none, TWCC_CAPUNSUPPORTED, OneValue(TWTY_BOOL, kFalse)},
        {"enable ds ui only is refused", CAP_ENABLEDSUIONLY, none, TWCC_CAPUNSUPPORTED, OneValue(TWTY_BOOL, kTrue)},
    };
    return cases;
}

TEST_F(KV_CAP_SUITE, ResetReturnsToTheDefault)
{
    // One row for each capability, the same 28 as in the read test.
    ASSERT_EQ(ResetCases().size(), 28u);
    for (const ResetCase& c : ResetCases()) {
        SCOPED_TRACE(c.pszName);
        m_pApp->Reopen();
        if (c.before.wConType != 0) {
            // Fatal for the whole test, because a reset after a refused offer would prove nothing.
            ASSERT_EQ(Offer(c.wCap, c.before).wRC, TWRC_SUCCESS);
        }
        const CapAnswer answer = Reset(c.wCap);
        EXPECT_EQ(answer.wCC, c.wCC);
        EXPECT_EQ(answer.wRC, c.wCC == TWCC_SUCCESS ? TWRC_SUCCESS : TWRC_FAILURE);
        // For an entry that refuses the reset, this checks that the value is still the one from
        // the start of the session.
        ExpectSame(Read(c.wCap, MSG_GETCURRENT), c.current);
    }
}

// ---------------------------------------------------------------------------------------------
// Couplings between entries, and the session's lifetime.

TEST_F(KV_CAP_SUITE, BitDepthFollowsThePixelType)
{
    // Begins with gray because a fresh session is already RGB at depth 24; each step therefore
    // changes the pixel type, and the last one comes back to RGB.
    struct {
        TW_UINT16 wPixelType;
        TW_UINT32 dwDepth;
    } const steps[] = {{TWPT_GRAY, 8}, {TWPT_BW, 1}, {TWPT_RGB, 24}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.wPixelType);
        ASSERT_EQ(Offer(ICAP_PIXELTYPE, OneValue(TWTY_UINT16, step.wPixelType)).wRC, TWRC_SUCCESS);
        // The list holds the one depth that fits the current pixel type, so its current and
        // default indexes are both 0 while the item changes from 8 to 1 to 24.
        ExpectSame(Read(ICAP_BITDEPTH, MSG_GET), Enumeration(0, 0, {step.dwDepth}));
        ExpectSame(Read(ICAP_BITDEPTH, MSG_GETCURRENT), OneValue(TWTY_UINT16, step.dwDepth));
        ExpectSame(Read(ICAP_BITDEPTH, MSG_GETDEFAULT), OneValue(TWTY_UINT16, step.dwDepth));
    }
    // Resetting the pixel type makes it black and white, and the depth follows.
    ASSERT_EQ(Reset(ICAP_PIXELTYPE).wRC, TWRC_SUCCESS);
    // The loop ended with RGB at depth 24, so a depth of 1 can come only from the reset.
    ExpectSame(Read(ICAP_BITDEPTH, MSG_GETCURRENT), OneValue(TWTY_UINT16, 1));
}

TEST_F(KV_CAP_SUITE, YResolutionIsXResolution)
{
    // The value is checked in both directions: set through one identifier and read through the
    // other, then the reverse.
    ASSERT_EQ(Offer(ICAP_XRESOLUTION, OneValue(TWTY_FIX32, Fx(300))).wRC, TWRC_SUCCESS);
    EXPECT_EQ(CurrentRaw(ICAP_YRESOLUTION), Fx(300));
    ASSERT_EQ(Offer(ICAP_YRESOLUTION, OneValue(TWTY_FIX32, Fx(600))).wRC, TWRC_SUCCESS);
    EXPECT_EQ(CurrentRaw(ICAP_XRESOLUTION), Fx(600));
    // The current value moves to 600 while the default stays at 400, so setting a resolution must
    // not touch the default field of the range.
    ExpectSame(Read(ICAP_YRESOLUTION, MSG_GET), Range(Fx(4), Fx(800), Fx(1), Fx(400), Fx(600)));
    ASSERT_EQ(Reset(ICAP_YRESOLUTION).wRC, TWRC_SUCCESS);
    // The reset was sent to the y resolution, and the x resolution must go back from 600 to 400
    // with it.
    EXPECT_EQ(CurrentRaw(ICAP_XRESOLUTION), Fx(400));
    EXPECT_EQ(CurrentRaw(ICAP_YRESOLUTION), Fx(400));
}

TEST_F(KV_CAP_SUITE, RefusedSetLeavesItsConditionAndAcceptedSetClearsIt)
{
    // Three refusals with two different conditions come before one accepted value. The last
    // refusal directly precedes the accepted request, so a condition left over from it would
    // appear there in place of TWCC_SUCCESS.
    EXPECT_EQ(Offer(ICAP_XFERMECH, OneValue(TWTY_UINT16, 5)).wCC, TWCC_BADVALUE);
    EXPECT_EQ(CurrentUInt16(ICAP_XFERMECH), TWSX_NATIVE);
    EXPECT_EQ(Offer(ICAP_BRIGHTNESS, OneValue(TWTY_FIX32, Fx(500))).wCC, TWCC_BADVALUE);
    EXPECT_EQ(Offer(CAP_FEEDERENABLED, OneValue(TWTY_BOOL, kTrue)).wCC, TWCC_CAPUNSUPPORTED);
    const CapAnswer accepted = Offer(ICAP_XFERMECH, OneValue(TWTY_UINT16, TWSX_FILE));
    EXPECT_EQ(accepted.wRC, TWRC_SUCCESS);
    EXPECT_EQ(accepted.wCC, TWCC_SUCCESS);
}

TEST_F(KV_CAP_SUITE, ValuesLastOneSession)
{
    // Both values differ from the starting ones, RGB and about 1.8, so a value that outlived the
    // reopen would be noticed.
    ASSERT_EQ(Offer(ICAP_PIXELTYPE, OneValue(TWTY_UINT16, TWPT_GRAY)).wRC, TWRC_SUCCESS);
    ASSERT_EQ(Offer(ICAP_GAMMA, OneValue(TWTY_FIX32, Fx(2))).wRC, TWRC_SUCCESS);
    m_pApp->Reopen();
    // A new session starts at RGB, not at the default black and white: reopening the source is not
    // the same as MSG_RESET.
    EXPECT_EQ(CurrentUInt16(ICAP_PIXELTYPE), TWPT_RGB);
    EXPECT_EQ(CurrentRaw(ICAP_GAMMA), Fx(1, 52429));
}

// ---------------------------------------------------------------------------------------------
// Requests the set does not answer.

TEST_F(KV_CAP_SUITE, UnknownCapabilitiesAnswerBadCap)
{
    // Standard identifiers that the source does not negotiate stand next to the edges of the
    // 16-bit range and the base of the custom identifiers.
    const TW_UINT16 unknown[] = {CAP_INDICATORS, CAP_AUTHOR, ICAP_AUTOBRIGHT, 0x0000, CAP_CUSTOMBASE, 0xFFFF};
    const TW_UINT16 messages[] = {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_RESET};
    for (TW_UINT16 wCap : unknown) {
        SCOPED_TRACE(wCap);
        for (TW_UINT16 wMsg : messages) {
            SCOPED_TRACE(wMsg);
            // Read also checks that the failed request left the handle null. It serves for
            // MSG_RESET here too, since a refused reset has no container to decode.
            const Container c = Read(wCap, wMsg);
            EXPECT_EQ(c.wRC, TWRC_FAILURE);
            EXPECT_EQ(c.wCC, TWCC_BADCAP);
        }
        // MSG_SET is sent apart from the others because it needs a container. This one is well
        // formed, so the refusal can be put down to the identifier.
        const CapAnswer set = Offer(wCap, OneValue(TWTY_UINT16, 1));
        EXPECT_EQ(set.wRC, TWRC_FAILURE);
        EXPECT_EQ(set.wCC, TWCC_BADCAP);
    }
}

TEST_F(KV_CAP_SUITE, OtherMessagesAnswerBadProtocol)
{
    // The capability is a known one, so it is the message that is refused, and with another
    // condition than an unknown capability gets.
    const TW_UINT16 messages[] = {MSG_GETFIRST, MSG_GETNEXT, MSG_QUERYSUPPORT, MSG_NULL, MSG_ENDXFER};
    for (TW_UINT16 wMsg : messages) {
        SCOPED_TRACE(wMsg);
        const Container c = Read(ICAP_PIXELTYPE, wMsg);
        EXPECT_EQ(c.wRC, TWRC_FAILURE);
        EXPECT_EQ(c.wCC, TWCC_BADPROTOCOL);
    }
}

// ---------------------------------------------------------------------------------------------
// Containers that claim more than their block holds are turned away without reading past it.

struct ShortBlockCase {
    const char* pszName;
    TW_UINT16 wCap;
    TW_UINT16 wConType;
    std::vector<std::uint8_t> bytes;  // the whole block, as allocated
    // Needed because malloc may hand out more than was asked for: a shortfall can be relied on to
    // be noticed just when this exceeds the usable size.
    std::size_t nClaimed;             // the bytes its header claims
};

// Lays the fields one after the other without padding, taking the low bytes of each.
// Bytes({TWTY_INT16, 7}, {2, 1}) gives the three bytes 01 00 07, an INT16 container whose item
// lacks its second byte.
std::vector<std::uint8_t> Bytes(std::initializer_list<TW_UINT32> fields, std::initializer_list<int> widths)
{
    std::vector<std::uint8_t> bytes;
    auto width = widths.begin();
    for (TW_UINT32 v : fields) {
        const auto* q = reinterpret_cast<const std::uint8_t*>(&v);
        // There must be a width for every field, since the iterator is not checked, and no width
        // may exceed 4, the size of the value it copies from.
        bytes.insert(bytes.end(), q, q + *width++);
    }
    return bytes;
}

const std::vector<ShortBlockCase>& ShortBlockCases()
{
    // The claims follow from the headers: a thousand UINT16 items need 14 + 2000 = 2014 bytes, a
    // TWTY_STR255 needs 2 + 256 = 258, and a range cut before its current value has 18 of 22. The
    // count 0xFFFFFFFF checks that the size arithmetic does not wrap: two bytes per item in 32
    // bits would come out small and seem to fit.
    static const std::vector<ShortBlockCase> cases = {
        {"one value of one byte", ICAP_PIXELTYPE, TWON_ONEVALUE, {TWTY_UINT16}, 4},
        {"one value without its item", ICAP_PIXELTYPE, TWON_ONEVALUE, Bytes({TWTY_UINT16}, {2}), 4},
        {"one value of a string in six bytes", ICAP_PIXELTYPE, TWON_ONEVALUE, Bytes({TWTY_STR255, 2}, {2, 4}), 258},
        {"fix32 one value in three bytes", ICAP_XRESOLUTION, TWON_ONEVALUE, Bytes({TWTY_FIX32, 7}, {2, 1}), 6},
        {"int16 one value in three bytes", CAP_XFERCOUNT, TWON_ONEVALUE, Bytes({TWTY_INT16, 7}, {2, 1}), 4},
        {"enumeration header cut short", ICAP_PIXELTYPE, TWON_ENUMERATION, Bytes({TWTY_UINT16, 1, 0}, {2, 4, 2}), 16},
        {"enumeration claiming a thousand items", ICAP_PIXELTYPE, TWON_ENUMERATION,
         Bytes({TWTY_UINT16, 1000, 999, 0, TWPT_GRAY}, {2, 4, 4, 4, 2}), 2014},
        {"enumeration without its list", ICAP_PIXELTYPE, TWON_ENUMERATION, Bytes({TWTY_UINT16, 1, 0, 0}, {2, 4, 4, 4}),
         16},
        {"enumeration of huge count", ICAP_SUPPORTEDSIZES, TWON_ENUMERATION,
         Bytes({TWTY_UINT16, 0xFFFFFFFF, 0xFFFFFFFE, 0, 0}, {2, 4, 4, 4, 4}), 0xFFFFFFFF},
        {"range cut before its current value", ICAP_XRESOLUTION, TWON_RANGE,
         Bytes({TWTY_FIX32, 0, 0, 0, 0}, {2, 4, 4, 4, 4}), 22},
        {"range of two bytes", ICAP_BRIGHTNESS, TWON_RANGE, Bytes({TWTY_FIX32}, {2}), 22},
    };
    return cases;
}

TEST_F(KV_CAP_SUITE, ShortApplicationBlocksAreTurnedAway)
{
    for (const ShortBlockCase& c : ShortBlockCases()) {
        SCOPED_TRACE(c.pszName);
        m_pApp->Reopen();
        // Taken before the offer, so the test needs no table of starting values for these
        // capabilities.
        const Container before = Read(c.wCap, MSG_GETCURRENT);
        void* pBlock = std::malloc(c.bytes.size());
        std::memcpy(pBlock, c.bytes.data(), c.bytes.size());
        // Outside the sanitizer the heap's slack behind a small block belongs to it as well, so
        // only a claim past the usable size is certain to be noticed there.
        const bool bNoticed = m_pApp->ExactSizes() || m_pApp->BlockSize(pBlock) < c.nClaimed;
        const CapAnswer answer = OfferBlock(c.wCap, c.wConType, pBlock);
        std::free(pBlock);
        // The request is sent in any case, so a crash would still show; just its answer is left
        // unjudged, because the source may rightly see the slack as part of the block.
        if (!bNoticed) {
            continue;
        }
        EXPECT_EQ(answer.wRC, TWRC_FAILURE);
        EXPECT_EQ(answer.wCC, TWCC_BADVALUE);
        ExpectSame(Read(c.wCap, MSG_GETCURRENT), before);
    }
}

TEST_F(KV_CAP_SUITE, NullContainerIsTurnedAway)
{
    const TW_UINT16 caps[] = {CAP_XFERCOUNT, ICAP_PIXELTYPE, ICAP_XRESOLUTION, ICAP_YRESOLUTION};
    // Some pairs, such as an enumeration for a resolution, are refused even with a proper block.
    // The others, such as one value for each of these capabilities, are refused here because of
    // the null handle.
    const TW_UINT16 conTypes[] = {TWON_ONEVALUE, TWON_ENUMERATION, TWON_RANGE};
    for (TW_UINT16 wCap : caps) {
        for (TW_UINT16 wConType : conTypes) {
            SCOPED_TRACE(std::to_string(wCap) + "/" + std::to_string(wConType));
            const CapAnswer answer = OfferBlock(wCap, wConType, nullptr);
            EXPECT_EQ(answer.wRC, TWRC_FAILURE);
            EXPECT_EQ(answer.wCC, TWCC_BADVALUE);
        }
    }
}

// The application frees every answer with free() and may get the same memory back for the
// container of its next request.
TEST_F(KV_CAP_SUITE, ReusedMemoryOfAFreedAnswerIsReadAtItsNewSize)
{
    // Whether the heap gives the same memory back is up to the allocator, so the exchange is
    // repeated several times.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        TW_CAPABILITY cap{CAP_XFERCOUNT, TWON_DONTCARE16, nullptr};
        ASSERT_EQ(Send(MSG_GETCURRENT, cap).wRC, TWRC_SUCCESS);
        // Freed right before Offer allocates its own block. The answer was a one-value container
        // of 6 bytes and the range needs 22, so a size remembered for this address would be too
        // small and the offer would be refused.
        std::free(cap.hContainer);
        // The value changes from 100 to 107 over the rounds, so one left from the round before
        // cannot pass for the new one.
        const CapAnswer answer = Offer(ICAP_XRESOLUTION, OfferedRange(TWTY_FIX32, Fx(100 + i)));
        EXPECT_EQ(answer.wRC, TWRC_SUCCESS);
        EXPECT_EQ(CurrentRaw(ICAP_XRESOLUTION), Fx(100 + i));
    }
}

}  // namespace
