// The error reporter: one ERR line of the debug log built from the string table.
#pragma once

#include "protocol/TwainTypes.h"
#include "resources/ResourceIds.h"

// The string-table entry of a condition code's text (161 for a code without one).
unsigned int ConditionTextId(TW_UINT16 wCondition);

// Writes "<context text><condition text> Scanner Driver Error" as an ERR line. It neither
// sets nor clears the condition code: the caller sets it before reporting.
void ReportError(unsigned int nContextId, TW_UINT16 wCondition);
