// What a resource script holds, as the compiler reads it.
#pragma once

#include "resources/rc/RcDialogModel.h"

#include <string>
#include <vector>

namespace kv::rc {

// The language sections of a script (LANGUAGE statements).
enum class Language { English, Japanese };

struct StringEntry {
    Language lang = Language::English;
    unsigned int nId = 0;
    std::string strText;  // bytes as written in the script (UTF-8)
    int nLine = 0;
};

// Dialog templates (DIALOGEX) and menus (MENU) join here as the user interface grows:
// add a record type, a parser function in RcParser.cpp and an emitter in RcEmitter.cpp.
struct ResourceScript {
    std::vector<StringEntry> aStrings;
    std::vector<DialogEntry> aDialogs;
    std::vector<MenuEntry> aMenus;
    std::vector<ImageEntry> aImages;
};

}  // namespace kv::rc
