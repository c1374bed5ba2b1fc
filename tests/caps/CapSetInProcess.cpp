// The capability set on its own: the negotiation cases run against CDSCaps directly, with the
// real string table, plus what only the session sees (bit depth per pixel type, planar flag,
// the feeder state it asks its session for).
#include "caps/CDSCaps.h"
#include "caps/CapCondition.h"
#include "caps/CapContainer.h"
#include "resources/StringTable.h"

#include "CapNegotiator.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

CCapsHost MakeHost(bool bFeederLoaded = false)
{
    CCapsHost host;
    host.isFeederLoaded = [bFeederLoaded] { return bFeederLoaded; };
    host.loadString = [](unsigned int nID) { return kv::res::LoadResString(nID); };
    host.capName = [](TW_UINT16) { return "CAP"; };
    return host;
}

// Answers as the entry point does: a thrown code becomes the condition and TWRC_FAILURE.
TW_UINT16 Answer(CDSCaps& caps, TW_UINT16 wMsg, TW_CAPABILITY& cap)
{
    try {
        return caps.OnMessage(wMsg, cap);
    } catch (const CCapCondition& condition) {
        return condition.Code();
    }
}

class CInProcessNegotiator : public CNegotiator {
public:
    CInProcessNegotiator() : m_pCaps(std::make_unique<CDSCaps>(MakeHost())) { }

    CapAnswer Send(TW_UINT16 wMsg, TW_CAPABILITY& cap) override
    {
        const TW_UINT16 wCC = Answer(*m_pCaps, wMsg, cap);
        return {wCC == TWCC_SUCCESS ? TWRC_SUCCESS : TWRC_FAILURE, wCC};
    }
    void Reopen() override
    {
        m_pCaps.reset();
        m_pCaps = std::make_unique<CDSCaps>(MakeHost());
    }
    std::size_t BlockSize(void* pBlock) const override { return GlobalSize(pBlock); }

private:
    std::unique_ptr<CDSCaps> m_pCaps;
};

TEST(CapSet, BitDepthForEachPixelType)
{
    const CDSCaps caps(MakeHost());
    EXPECT_EQ(caps.BitDepthFor(TWPT_BW), 1);
    EXPECT_EQ(caps.BitDepthFor(TWPT_GRAY), 8);
    EXPECT_EQ(caps.BitDepthFor(TWPT_RGB), 24);
    try {
        caps.BitDepthFor(TWPT_PALETTE);
        ADD_FAILURE() << "a pixel type without a depth list";
    } catch (const CCapCondition& condition) {
        EXPECT_EQ(condition.Code(), TWCC_CAPSEQERROR);
    }
}

TEST(CapSet, ChunkyIsNotPlanar)
{
    const CDSCaps caps(MakeHost());
    EXPECT_FALSE(caps.IsPlanar());
}

TEST(CapSet, FeederLoadedComesFromTheSession)
{
    CDSCaps caps(MakeHost(true));
    TW_CAPABILITY cap{CAP_FEEDERLOADED, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(caps.Get(cap), TWCC_SUCCESS);
    EXPECT_EQ(CapGetBool(cap.hContainer), TRUE);
    std::free(cap.hContainer);
}

TEST(CapSet, EveryEntryHasItsOwnIdentifier)
{
    const CDSCaps caps(MakeHost());
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        EXPECT_EQ(caps.Find(caps.Entry(i).Cap()), i);
    }
    EXPECT_EQ(caps.Entry(kEntryDeviceOnline).Cap(), CAP_DEVICEONLINE);
}

}  // namespace

std::unique_ptr<CNegotiator> MakeNegotiator()
{
    return std::make_unique<CInProcessNegotiator>();
}
