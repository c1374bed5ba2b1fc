// One application's side of capability negotiation, so the same table of cases runs against
// the capability set directly and through DS_Entry of the built data source.
#pragma once

#include "protocol/TwainTypes.h"

#include <cstddef>
#include <memory>

// The address sanitizer's heap answers a block's requested size as its usable size, so answers
// that have been handed over can be measured exactly there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kHeapSizesAreExact = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kHeapSizesAreExact = true;
#else
inline constexpr bool kHeapSizesAreExact = false;
#endif
#else
inline constexpr bool kHeapSizesAreExact = false;
#endif

struct CapAnswer {
    TW_UINT16 wRC;
    TW_UINT16 wCC;  // the condition code that DAT_STATUS gives right after the request
};

class CNegotiator {
public:
    virtual ~CNegotiator() = default;
    // DG_CONTROL/DAT_CAPABILITY with one message on an open session.
    virtual CapAnswer Send(TW_UINT16 wMsg, TW_CAPABILITY& cap) = 0;
    // Closes the session and opens a new one.
    virtual void Reopen() = 0;
    // The allocated size of a block that an answer handed over (never less than the size
    // requested); exact when ExactSizes().
    virtual std::size_t BlockSize(void* pBlock) const = 0;
    virtual bool ExactSizes() const { return kHeapSizesAreExact; }
};

// Defined by each test program: the negotiator its cases run against.
std::unique_ptr<CNegotiator> MakeNegotiator();
