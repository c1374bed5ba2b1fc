// Names of TWAIN constants for the logs, spelled as the standard spells them.
#pragma once

#include "protocol/TwainTypes.h"

// "DG_* unknown." for a value without a name (a combination of groups has none).
const char* GetDGName(TW_UINT32 dg);
// "DAT_* unknown." for a value without a name.
const char* GetDATName(TW_UINT16 dat);
// "MSG_* unknown." for a value without a name.
const char* GetMSGName(TW_UINT16 msg);
// "CAP_* unknown." for a value without a name.
const char* GetCAPName(TW_UINT16 cap);
