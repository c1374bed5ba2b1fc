// The data source entry point behind the exported DS_Entry, and its dispatcher.
#pragma once

#include "twain/Triplet.h"

// Calls the dispatcher; a thrown condition code becomes the condition code and TWRC_FAILURE.
// No exception leaves it: out of memory answers TWCC_LOWMEMORY, anything else TWCC_BUMMER.
TW_UINT16 DSEntryPoint(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);

// Routes one triplet: MSG_PROCESSEVENT, the log line, the control and image tables.
TW_UINT16 Dispatch(const Triplet& t);

// DG_CONTROL and DG_IMAGE.
TW_UINT16 DispatchControl(const Triplet& t);
TW_UINT16 DispatchImage(const Triplet& t);

// The session check: a session is open and pOrigin is the application that opened it.
class CDataSource;
CDataSource* CheckedSession(const Triplet& t);

// DAT_IDENTITY and DAT_CAPABILITY (after the session check).
TW_UINT16 OnIdentity(const Triplet& t);
TW_UINT16 OnCapability(CDataSource& session, const Triplet& t);
