// Failures inside the capability set are raised as a bare TWCC_ condition code; the entry point
// turns the code into the condition code and TWRC_FAILURE.
#pragma once

#include "protocol/TwainTypes.h"

class CCapCondition {
public:
    explicit CCapCondition(TW_UINT16 wCode) noexcept : m_wCode(wCode) { }
    TW_UINT16 Code() const noexcept { return m_wCode; }

private:
    TW_UINT16 m_wCode;
};

[[noreturn]] inline void ThrowCondition(TW_UINT16 wCode)
{
    throw CCapCondition(wCode);
}
