/*
 * Forwards class library text identifiers to the string table lookup.
 */
#include "ui/toolkit/ResourceText.h"

#include "ui/StringTable.h"

std::string AfxClassLibraryText(UINT nId)
{
    return kv::ui::LoadResString(nId);
}
