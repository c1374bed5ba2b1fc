#include "imaging/fax/FaxLookup.h"

#include <array>
#include <bit>
#include <cstdio>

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

// Process-wide state of the fax decoder: filled once, never freed, not locked (the library
// is used by one thread at a time).
bool g_bDiagnostics = true;
bool g_bHashFilled = false;
HashTable g_whiteHash{};
HashTable g_blackHash{};

int32_t HashSlot(const HashParams& params, int32_t nLength, int32_t nCode)
{
    return static_cast<int32_t>((static_cast<int64_t>(nLength + params.nA) * (nCode + params.nB)) % kHashSlots);
}

template <size_t N>
void AddToHash(HashTable& table, const HashParams& params, const std::array<FaxCode, N>& codes)
{
    for (const FaxCode& code : codes) {
        const int32_t nSlot = HashSlot(params, code.nLength, code.nCode);
        if (table[static_cast<size_t>(nSlot)] != nullptr && g_bDiagnostics) {
            std::fputs("internal error: addtohash fatal hash collision\n", stderr);
        }
        table[static_cast<size_t>(nSlot)] = &code;
    }
}

void FillHashTables()
{
    if (g_bHashFilled) {
        return;
    }
    AddToHash(g_whiteHash, kWhiteHash, kWhiteTerminating);
    AddToHash(g_whiteHash, kWhiteHash, kWhiteMakeUp);
    AddToHash(g_blackHash, kBlackHash, kBlackTerminating);
    AddToHash(g_blackHash, kBlackHash, kBlackMakeUp);
    g_bHashFilled = true;
}

using PrefixTable = std::array<FaxPrefixEntry, 1u << kLongestCode>;

template <size_t N>
void AddPrefixes(PrefixTable& table, const std::array<FaxCode, N>& codes)
{
    for (const FaxCode& code : codes) {
        const int nFree = kLongestCode - code.nLength;
        const uint32_t nFirst = static_cast<uint32_t>(code.nCode) << nFree;
        const auto nValue = static_cast<uint32_t>(code.nCode);
        FaxPrefixEntry entry{};
        entry.nRun = static_cast<uint16_t>(code.nRun);
        entry.nLength = static_cast<uint8_t>(code.nLength);
        entry.nLeadingZeros = static_cast<uint8_t>(code.nLength - std::bit_width(nValue));
        entry.nTrailingZeros = static_cast<uint8_t>(std::countr_zero(nValue));
        for (uint32_t i = 0; i < (1u << nFree); ++i) {
            table[nFirst + i] = entry;
        }
    }
}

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
    FillHashTables();
    const bool bWhite = eColor == FaxColor::White;
    const int32_t nSlot = HashSlot(bWhite ? kWhiteHash : kBlackHash, nLength, nCode);
    if (nSlot < 0 || nSlot >= kHashSlots) {
        if (g_bDiagnostics) {
            std::fputs("internal error: bad hash position\n", stderr);
        }
        return nullptr;
    }
    const FaxCode* pCode = (bWhite ? g_whiteHash : g_blackHash)[static_cast<size_t>(nSlot)];
    if (pCode != nullptr && pCode->nLength == nLength && pCode->nCode == nCode) {
        return pCode;
    }
    return nullptr;
}

const FaxPrefixEntry* FaxPrefixTable(FaxColor eColor) { return BuildPrefixTable(eColor).data(); }

void SetFaxDiagnostics(bool bEnabled) { g_bDiagnostics = bEnabled; }

bool FaxDiagnostics() { return g_bDiagnostics; }

}  // namespace kv::imaging
