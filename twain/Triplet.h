// One request of the application as the dispatcher hands it to the tables and handlers.
#pragma once

#include "protocol/TwainTypes.h"

struct Triplet {
    pTW_IDENTITY pOrigin;  // the calling application's identity; may be null
    TW_UINT32 DG;
    TW_UINT16 DAT;
    TW_UINT16 MSG;
    TW_MEMREF pData;
};
