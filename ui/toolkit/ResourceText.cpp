/*
 * Forwards each text identifier unchanged to the string table's lookup, keeping no copy.
 */
#include "ui/toolkit/ResourceText.h"

#include "resources/StringTable.h"

std::string AfxClassLibraryText(UINT nId)
{
    return kv::res::LoadResString(nId);
}
