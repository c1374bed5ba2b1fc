// Capability requests with arbitrary containers from the application: no read outside the
// offered block, and a range's current value never leaves MinValue..MaxValue.
#include "caps/CDSCaps.h"
#include "caps/CapCondition.h"
#include "caps/CapContainer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

// The range texts of the string table.
const std::map<unsigned int, std::string> kTexts = {
    {405, "400"}, {406, "4"},    {407, "800"},  {408, "1"},    {410, "127"}, {411, "1"},   {412, "254"},
    {413, "1"},   {423, "0"},    {424, "-100"}, {425, "100"},  {426, "1"},   {427, "255"}, {428, "0"},
    {429, "255"}, {430, "1"},    {431, "0"},    {432, "-100"}, {433, "100"}, {434, "1"},   {435, "1.8"},
    {436, "0.1"}, {437, "10.0"}, {438, "0.1"},  {439, "0"},    {440, "0"},   {441, "255"}, {442, "1"},
};

// The set is built on first use and then shared by the whole process, so a value that one input
// sets is still there for the next one.
CDSCaps& Caps()
{
    static CDSCaps caps(CCapsHost{[] { return false; },
                                  [](unsigned int nID) {
        // An ID that the table does not list gives an empty text, not an exception from the map.
        const auto it = kTexts.find(nID);
        return it == kTexts.end() ? std::string() : it->second;
                                  },
                                  [](TW_UINT16) { return "CAP"; }});
    return caps;
}

constexpr TW_UINT16 kMessages[] = {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET, MSG_RESET, MSG_QUERYSUPPORT};
constexpr std::size_t kRanges[] = {kEntryXResolution, kEntryBrightness, kEntryGamma,    kEntryHighlight,
                                   kEntryShadow,      kEntryContrast,   kEntryThreshold};

// Gives the value in units of 1/65536, so that range checks are exact integer comparisons. Frac is
// unsigned and adds to a signed Whole: -0.5 is Whole -1 with Frac 32768, which gives -32768. The
// copy avoids a misaligned read from the container.
std::int64_t Fix32At(const std::uint8_t* p)
{
    TW_FIX32 fix;
    std::memcpy(&fix, p, sizeof fix);
    return static_cast<std::int64_t>(fix.Whole) * 65536 + fix.Frac;
}

// Asks for the range as an application would and compares the three values in the container.
// Nothing here catches CCapCondition, so a Get that throws stops the run just as the traps do.
void CheckRange(CDSCaps& caps, std::size_t nEntry)
{
    TW_CAPABILITY cap{caps.Entry(nEntry).Cap(), 0, nullptr};
    if (caps.Get(cap) != TWCC_SUCCESS || cap.hContainer == nullptr) {
        __builtin_trap();
    }
    const auto* p = static_cast<const std::uint8_t*>(cap.hContainer);
    const std::int64_t nMin = Fix32At(p + kRangeMinValueOffset);
    const std::int64_t nMax = Fix32At(p + kRangeMaxValueOffset);
    const std::int64_t nCurrent = Fix32At(p + kRangeCurrentValueOffset);
    std::free(cap.hContainer);
    if (nCurrent < nMin || nCurrent > nMax) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    // Three bytes choose the entry, message and container type. With exactly three, the request
    // goes out with a null container.
    if (nSize < 3) {
        return 0;
    }
    CDSCaps& caps = Caps();
    const std::size_t nEntry = pData[0] % kEntryCount;
    const TW_UINT16 wMsg = kMessages[pData[1] % std::size(kMessages)];
    // Gives 3 to 7: the four TWAIN container types, array to range, and one value past them.
    const TW_UINT16 wConType = static_cast<TW_UINT16>(TWON_ARRAY + pData[2] % 5);

    // The rest is the application's block, allocated at exactly its size.
    void* pBlock = nSize > 3 ? std::malloc(nSize - 3) : nullptr;
    if (pBlock != nullptr) {
        std::memcpy(pBlock, pData + 3, nSize - 3);
    }
    TW_CAPABILITY cap{caps.Entry(nEntry).Cap(), wConType, pBlock};
    try {
        caps.OnMessage(wMsg, cap);
    } catch (const CCapCondition&) { }
    // Only a changed pointer marks an answer. Without this comparison, a request that leaves the
    // application's block in place would free it twice.
    if (cap.hContainer != pBlock) {
        std::free(cap.hContainer);  // an answer handed over
    }
    std::free(pBlock);

    // Checked after every message, also a refused one, because a request for one entry must not
    // upset the range of another.
    for (std::size_t nRange : kRanges) {
        CheckRange(caps, nRange);
    }
    return 0;
}
