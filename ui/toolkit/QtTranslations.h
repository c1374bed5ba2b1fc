// Qt's own texts (the standard buttons of message boxes, the folder browser, an edit's
// context menu) in the language of the source's texts: Qt's Japanese catalogue is installed
// while the string table speaks Japanese, and taken out again when it does not.
#pragma once

namespace kv::ui {

// Makes Qt's texts follow the current language of the string table. Called before a window
// with Qt's own texts is shown; UI thread only. Without the catalogue (the Debian package
// qt6-translations-l10n) Qt's English texts stay.
void MatchQtTranslations();

}  // namespace kv::ui
