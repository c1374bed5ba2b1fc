// The error reporter: one ERR line of the debug log built from the string table.
#pragma once

#include "protocol/TwainTypes.h"

// String-table entries of the context texts (each text ends with two blanks).
inline constexpr unsigned int IDS_ERR_IDENTITY = 200;
inline constexpr unsigned int IDS_ERR_OPENDS = 201;
inline constexpr unsigned int IDS_ERR_CLOSEDS = 202;
inline constexpr unsigned int IDS_ERR_PALETTE8 = 203;
inline constexpr unsigned int IDS_ERR_IMAGEINFO = 204;
inline constexpr unsigned int IDS_ERR_IMAGENATIVEXFER = 205;
inline constexpr unsigned int IDS_ERR_IMAGEMEMXFER = 206;
inline constexpr unsigned int IDS_ERR_XFER = 207;
inline constexpr unsigned int IDS_ERR_XFERGROUP = 208;
inline constexpr unsigned int IDS_ERR_SETUPFILEXFER = 209;
inline constexpr unsigned int IDS_ERR_SETUPMEMXFER = 210;
inline constexpr unsigned int IDS_ERR_USERINTERFACE = 211;
inline constexpr unsigned int IDS_ERR_ENABLEDS = 212;
inline constexpr unsigned int IDS_ERR_DISABLEDS = 213;
inline constexpr unsigned int IDS_ERR_PENDINGXFER = 214;
inline constexpr unsigned int IDS_ERR_IMAGEFILEXFER = 215;

// The string-table entry of a condition code's text (161 for a code without one).
unsigned int ConditionTextId(TW_UINT16 wCondition);

// Writes "<context text><condition text> Scanner Driver Error" as an ERR line. It neither
// sets nor clears the condition code: the caller sets it before reporting.
void ReportError(unsigned int nContextId, TW_UINT16 wCondition);
