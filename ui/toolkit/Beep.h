// The desktop's feedback when a control refuses what the user typed (a character past an
// edit's limit): Qt's standard beep. Tests put a handler of their own in its place.
#pragma once

#include <functional>

namespace kv::ui {

using BeepHandler = std::function<void()>;
// Installs the handler (none: Qt's beep again) and answers the previous one. UI thread only.
BeepHandler SetBeepHandler(BeepHandler handler);
void Beep();

}  // namespace kv::ui
