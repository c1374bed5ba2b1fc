// Dialog templates (DIALOGEX) and menus (MENU) of a resource script, as the compiler reads
// them. Styles are already evaluated to their numeric values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::rc {

enum class Language;

enum class ControlKind { Button, Edit, Static, ListView, Progress };

struct DialogControl {
    int nId = 0;
    ControlKind eKind = ControlKind::Static;
    std::uint32_t dwStyle = 0;
    std::uint32_t dwExStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::string strText;
    unsigned int nImageId = 0;  // a picture static's resource
};

struct DialogEntry {
    Language lang{};
    unsigned int nId = 0;
    std::uint32_t dwStyle = 0;
    std::uint32_t dwExStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::string strCaption;
    std::string strFontFace;
    int nPointSize = 8;
    std::vector<DialogControl> aControls;
    int nLine = 0;
};

struct MenuItem {
    std::string strText;  // empty for a separator
    unsigned int nId = 0;
    unsigned int nFlags = 0;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED
    std::vector<MenuItem> aChildren;
};

struct MenuEntry {
    Language lang{};
    unsigned int nId = 0;
    std::vector<MenuItem> aItems;
    int nLine = 0;
};

// An ICON or BITMAP statement: the image file's bytes, embedded as they are.
enum class ImageKind { Icon, Bitmap };

struct ImageEntry {
    ImageKind eKind = ImageKind::Bitmap;
    unsigned int nId = 0;
    std::string strBytes;
    int nLine = 0;
};

}  // namespace kv::rc
