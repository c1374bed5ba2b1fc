/*
 * Finds the record of a fax code word by two routes fed from the same code lists. The bit-by-bit
 * route asks with the length and value gathered so far and gets nullptr unless both match. The
 * fast route indexes a prefix table with the next 13 bits and has the whole answer in one step.
 */
#include "imaging/fax/FaxLookup.h"

#include <array>
#include <bit>

namespace kv::imaging {
namespace {

constexpr int32_t kHashSlots = 1021;

struct HashParams {
    int32_t nA;
    int32_t nB;
};
constexpr HashParams kWhiteHash = {3510, 1178};
constexpr HashParams kBlackHash = {293, 2695};

using HashTable = std::array<const FaxCode*, kHashSlots>;

// White with length 4 and value 7 gives 3514 * 1185 = 4164090, so slot 452. The remainder keeps
// the product's sign, so a negative argument can give a negative slot.
constexpr int32_t HashSlot(const HashParams& params, int32_t nLength, int32_t nCode)
{
    return static_cast<int32_t>((static_cast<int64_t>(nLength + params.nA) * (nCode + params.nB)) % kHashSlots);
}

struct HashTables {
    HashTable white{};
    HashTable black{};
    bool bCollision = false;  // a slot was taken twice while filling
};

template <size_t N>
constexpr void AddToHash(HashTables& tables, HashTable& table, const HashParams& params,
                         const std::array<FaxCode, N>& codes)
{
    for (const FaxCode& code : codes) {
        const auto nSlot = static_cast<size_t>(HashSlot(params, code.nLength, code.nCode));
        // Tested before the store, which would replace the earlier record and make its code word
        // impossible to find.
        tables.bCollision = tables.bCollision || table[nSlot] != nullptr;
        table[nSlot] = &code;
    }
}

consteval HashTables BuildHashTables()
{
    HashTables tables;
    AddToHash(tables, tables.white, kWhiteHash, kWhiteTerminating);
    AddToHash(tables, tables.white, kWhiteHash, kWhiteMakeUp);
    AddToHash(tables, tables.black, kBlackHash, kBlackTerminating);
    AddToHash(tables, tables.black, kBlackHash, kBlackMakeUp);
    return tables;
}

// Both hash tables, filled at compile time: nothing is built, counted or freed at run time.
constexpr HashTables kHashTables = BuildHashTables();
static_assert(!kHashTables.bCollision, "the T.4 code tables fill both hash tables without collisions");

using PrefixTable = std::array<FaxPrefixEntry, 1u << kLongestCode>;

template <size_t N>
void AddPrefixes(PrefixTable& table, const std::array<FaxCode, N>& codes)
{
    for (const FaxCode& code : codes) {
        const int nFree = kLongestCode - code.nLength;
        // The code takes the top bits of the index and its entry repeats for every value of the
        // free low bits: 0111 leaves 9 free and fills 3584 to 4095.
        const uint32_t nFirst = static_cast<uint32_t>(code.nCode) << nFree;
        const auto nValue = static_cast<uint32_t>(code.nCode);
        FaxPrefixEntry entry{};
        entry.nRun = static_cast<uint16_t>(code.nRun);
        entry.nLength = static_cast<uint8_t>(code.nLength);
        // The zero counts let a reader track zeros across code words to notice an EOL; 0111 has 4
        // - 3 = 1 leading and 0 trailing.
        entry.nLeadingZeros = static_cast<uint8_t>(code.nLength - std::bit_width(nValue));
        entry.nTrailingZeros = static_cast<uint8_t>(std::countr_zero(nValue));
        for (uint32_t i = 0; i < (1u << nFree); ++i) {
            table[nFirst + i] = entry;
        }
    }
}

// The first call for either colour builds both tables. Entries that no code fills keep length 0,
// which sends ReadRun to the bit-by-bit reader.
const PrefixTable& BuildPrefixTable(FaxColor eColor)
{
    static const PrefixTable white = [] {
        PrefixTable table{};
        AddPrefixes(table, kWhiteTerminating);
        AddPrefixes(table, kWhiteMakeUp);
        return table;
    }();
    static const PrefixTable black = [] {
        PrefixTable table{};
        AddPrefixes(table, kBlackTerminating);
        AddPrefixes(table, kBlackMakeUp);
        return table;
    }();
    return eColor == FaxColor::White ? white : black;
}

}  // namespace

// The value alone is not enough: the mode codes 1 and 001 both have value 1.
const FaxModeCode* LookupFaxMode(int32_t nLength, int32_t nCode)
{
    for (const FaxModeCode& code : kModeCodes) {
        if (code.nLength == nLength && code.nCode == nCode) {
            return &code;
        }
    }
    return nullptr;
}

const FaxCode* LookupFaxCode(FaxColor eColor, int32_t nLength, int32_t nCode)
{
    const bool bWhite = eColor == FaxColor::White;
    const int32_t nSlot = HashSlot(bWhite ? kWhiteHash : kBlackHash, nLength, nCode);
    // Only a negative length or code, which the readers never pass, falls outside.
    if (nSlot < 0 || nSlot >= kHashSlots) {
        return nullptr;
    }
    const FaxCode* pCode = (bWhite ? kHashTables.white : kHashTables.black)[static_cast<size_t>(nSlot)];
    // The slot may belong to another code word, so the record itself has to confirm the match.
    if (pCode != nullptr && pCode->nLength == nLength && pCode->nCode == nCode) {
        return pCode;
    }
    return nullptr;
}

const FaxPrefixEntry* FaxPrefixTable(FaxColor eColor)
{
    return BuildPrefixTable(eColor).data();
}

}  // namespace kv::imaging
