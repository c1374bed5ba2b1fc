// The entry point's guard: nothing thrown below DS_Entry leaves it.
#pragma once

#include "caps/CapCondition.h"
#include "platform/Exception.h"
#include "twain/Condition.h"

#include <new>

// Runs fnCall and answers its TWRC_ value. A thrown condition code becomes the condition code
// and TWRC_FAILURE; out of memory becomes TWCC_LOWMEMORY, anything else TWCC_BUMMER.
template <typename F>
TW_UINT16 CallGuarded(F&& fnCall) noexcept
{
    try {
        try {
            return fnCall();
        } catch (const CCapCondition& condition) {
            return FailWithCondition(condition.Code());
        } catch (const CMemoryException&) {
            return FailWithCondition(TWCC_LOWMEMORY);
        } catch (const std::bad_alloc&) {
            return FailWithCondition(TWCC_LOWMEMORY);
        } catch (...) {
            return FailWithCondition(TWCC_BUMMER);
        }
    } catch (...) {
        return TWRC_FAILURE;  // not even the condition code could be set
    }
}
