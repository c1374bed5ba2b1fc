// Lookups of T.4 code words: the hash tables, built at compile time, and the 13-bit prefix
// tables of the fast decoder that are built once, on first use, from the same code lists.
#pragma once

#include "imaging/fax/FaxCodes.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kv::imaging {

enum class FaxColor : uint8_t { White, Black };

// Shortest code word of each colour, in bits.
inline constexpr int32_t kWhiteShortestCode = 4;
inline constexpr int32_t kBlackShortestCode = 2;
inline constexpr int32_t kLongestCode = 13;

// The code record whose length and value both match, or nullptr.
const FaxCode* LookupFaxCode(FaxColor eColor, int32_t nLength, int32_t nCode);

// One entry per 13-bit window: the code word that is a prefix of the window, if any.
struct FaxPrefixEntry {
    uint16_t nRun;           // run length
    uint8_t nLength;         // code length in bits, 0 when no code is a prefix
    uint8_t nLeadingZeros;   // zero bits before the code's first 1
    uint8_t nTrailingZeros;  // zero bits after the code's last 1
};

// The prefix table of a colour (8192 entries), built on first use.
const FaxPrefixEntry* FaxPrefixTable(FaxColor eColor);

inline constexpr int32_t kLongestModeCode = 7;

// The mode code record whose length and value both match, or nullptr.
const FaxModeCode* LookupFaxMode(int32_t nLength, int32_t nCode);

// One entry per 7-bit window: the mode code that is a prefix of the window, if any.
struct FaxModePrefixEntry {
    FaxMode eMode;           // the code's mode
    uint8_t nLength;         // code length in bits, 0 when no code is a prefix
    uint8_t nLeadingZeros;   // zero bits before the code's first 1
    uint8_t nTrailingZeros;  // zero bits after the code's last 1
};

using FaxModePrefixTableType = std::array<FaxModePrefixEntry, 1u << kLongestModeCode>;

constexpr FaxModePrefixTableType MakeFaxModePrefixTable()
{
    FaxModePrefixTableType table{};
    for (const FaxModeCode& code : kModeCodes) {
        const int nFree = kLongestModeCode - code.nLength;
        const auto nValue = static_cast<uint32_t>(code.nCode);
        FaxModePrefixEntry entry{};
        entry.eMode = code.eMode;
        entry.nLength = static_cast<uint8_t>(code.nLength);
        entry.nLeadingZeros = static_cast<uint8_t>(code.nLength - std::bit_width(nValue));
        entry.nTrailingZeros = static_cast<uint8_t>(std::countr_zero(nValue));
        for (uint32_t i = 0; i < (1u << nFree); ++i) {
            table[(nValue << nFree) + i] = entry;
        }
    }
    return table;
}
// The mode prefix table (128 entries), built at compile time.
inline constexpr FaxModePrefixTableType kFaxModePrefixTable = MakeFaxModePrefixTable();

}  // namespace kv::imaging
