// Setting the process-wide condition code from a handler.
#pragma once

#include "protocol/TwainTypes.h"

// Sets the condition code and answers TWRC_FAILURE.
TW_UINT16 FailWithCondition(TW_UINT16 wCondition);
// Sets the condition code, writes ReportError(nContextId, wCondition), answers TWRC_FAILURE.
TW_UINT16 FailAndReport(unsigned int nContextId, TW_UINT16 wCondition);
// Sets the condition code (no effect before the application object has started).
void SetConditionCode(TW_UINT16 wCondition);
