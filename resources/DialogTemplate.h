// Dialog and menu templates as the resource compiler emits them from the resource script's
// DIALOGEX and MENU statements. Rectangles are in dialog units; texts are UTF-8.
#pragma once

#include "resources/WinDefs.h"

enum class ControlClass { Button, Edit, Static, ListView, Progress };

struct CDialogItemTemplate {
    int nId;
    ControlClass eClass;
    DWORD dwStyle;  // window style with the class's own style bits
    DWORD dwExStyle;
    short x;
    short y;
    short cx;
    short cy;
    const char* pszText;
    UINT nImageId;  // SS_BITMAP / SS_ICON: the resource shown; 0 otherwise
};

struct CDialogTemplate {
    UINT nId;
    DWORD dwStyle;
    DWORD dwExStyle;
    short x;
    short y;
    short cx;
    short cy;
    const char* pszCaption;
    const char* pszFontFace;
    int nPointSize;
    const CDialogItemTemplate* pItems;
    int nItems;
};

struct CMenuItemTemplate {
    const char* pszText;  // null for a separator
    UINT nId;
    UINT nFlags;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED
    const CMenuItemTemplate* pChildren;
    int nChildren;
};

struct CMenuTemplate {
    UINT nId;
    const CMenuItemTemplate* pItems;
    int nItems;
};

// An icon or bitmap of the resource script: the bytes of its image file.
struct CBitmapResource {
    UINT nId;
    const unsigned char* pData;
    unsigned long nSize;
};

// Templates of the compiled resource script, in the user's language (English when the
// language has none); null when the script has no such template.
const CDialogTemplate* FindDialogTemplate(UINT nId);
const CMenuTemplate* FindMenuTemplate(UINT nId);
const CBitmapResource* FindBitmapResource(UINT nId);
const CBitmapResource* FindIconResource(UINT nId);
