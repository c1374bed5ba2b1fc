// The date and size texts of the mailbox document list.
#pragma once

#include "platform/LocalTime.h"
#include "platform/WinTypes.h"

#include <string>

// "yyyy/mm/dd hh:mm:ss" from the calendar fields as they are (no time-zone conversion).
std::string GetFileTimeText(const SYSTEMTIME& time);
// The length in kilobytes, megabytes or gigabytes with three significant digits: "1.KB",
// "100KB", "1023KB", "1.5MB", "2.38MB", "1.GB".
std::string GetFileSizeText(ULONGLONG nLength);
// The number part of a size text: v with three significant digits, the point kept when a
// fraction was written ("1.", "1.5", "123"); from 1000 on the whole part.
std::string FormatSignificant3(double dValue);
