// Limits of the dialogs' fields; the identifiers themselves are in resources/ResourceIds.h.
#pragma once

#include "resources/ResourceIds.h"

// Save-location settings dialog: the longest folder text.
inline constexpr int kSaveFolderMaxChars = 230;
