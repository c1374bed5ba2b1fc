// The product's user guide: an HTML page per language, installed with the product, opened in
// the desktop's browser, or in a plain viewer of our own when no browser is registered. It is
// what the dialogs' Help buttons and F1 show when the host installs no help handler.
#pragma once

#include "platform/WinTypes.h"

#include <string>

namespace kv::ui {

// The guide's page in the current language (the English one when that language has none):
// KV_HELP_DIR, else the installed folder, else the build tree's; empty when none is there.
std::string UserGuidePath();
// The guide's section for a help topic of the dialogs (empty: the top of the page).
std::string UserGuideSection(DWORD dwTopic);
// Shows the guide at the topic's section; false when there is no guide or nobody can see it.
bool ShowUserGuide(DWORD dwTopic);

}  // namespace kv::ui
