// The import progress callback: what the page source reports while it downloads a document
// and produces its pages, and how the user's cancel reaches it.
#pragma once

#include <functional>

// Phases of the import progress callback.
inline constexpr int kImportPhaseDownload = 0;  // downloading the document (page values 0)
inline constexpr int kImportPhasePage = 1;      // producing the current page
inline constexpr int kImportPhaseEnded = -1;    // the import ended or failed (all values 0)

// (percent 0 to 100, phase, page index from 0, page count) -> non-zero to cancel.
using ImportProgressFn = std::function<int(int nPercent, int nPhase, int nPageIndex, int nPageCount)>;

// Runs one blocking call of the mailbox client for the import (the length, the opening, a read,
// the closing, a removal) and answers true when the user cancelled the import during it; the
// call then ends as one whose time-out ran out. A window runs it so that it stays alive meanwhile.
using ImportCallRunner = std::function<bool(const std::function<void()>& fnCall)>;
