/*
 * Turns a parsed ResourceScript into C++ source text: constexpr arrays for dialogs, menus and
 * images, then the functions that search them. EmitDialogTables drives the work and writes
 * straight to the stream, so the order of its steps is the order of declarations in the generated
 * source. An array has to be written before the row that names it: controls before kDialogs,
 * submenus before their parent, image bytes before kIcons and kBitmaps. Dialog and menu array
 * names are built once for the definition and again for the reference, so both places must use
 * Suffix. Empty lists get a placeholder row, because C++ has no zero-length arrays.
 */
#include "resources/rc/RcDialogEmitter.h"

#include "resources/rc/RcLiteral.h"

#include <cstdio>
#include <string>

namespace kv::rc {
namespace {

std::string Hex(std::uint32_t n)
{
    // The result is always 0x, eight digits, U and the terminator, 12 characters in all, so 16 are
    // enough. The U makes the generated literal explicitly unsigned.
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08XU", n);
    return sz;
}

const char* KindName(ControlKind eKind)
{
    switch (eKind) {
    case ControlKind::Button: return "ControlClass::Button";
    case ControlKind::Edit: return "ControlClass::Edit";
    case ControlKind::Static: return "ControlClass::Static";
    case ControlKind::ListView: return "ControlClass::ListView";
    case ControlKind::Progress: return "ControlClass::Progress";
    }
    // Reached only for a value outside the enumerators. The switch has no default label, so a
    // compiler can still warn when a new ControlKind lacks its case.
    return "ControlClass::Static";
}

const char* LanguageName(Language lang)
{
    return lang == Language::Japanese ? "kv::res::ResLanguage::Japanese" : "kv::res::ResLanguage::English";
}

std::string Suffix(Language lang, unsigned int nId)
{
    // Dialog 100 yields Ja100 or En100, so translations of one id get separate arrays. The names
    // stay unique because the parser rejects a second dialog or menu with the same id and
    // language.
    return std::string(lang == Language::Japanese ? "Ja" : "En") + std::to_string(nId);
}

// Emits the items of one menu level (children first) and answers the array's name.
std::string EmitMenuItems(const std::vector<MenuItem>& aItems, const std::string& strName, std::ostream& out)
{
    // Parallel to aItems; an empty name marks an entry without children. The index in the child's
    // name keeps siblings apart: the first submenu inside entry 2 of kMenuEn100 becomes
    // kMenuEn100_2_0.
    std::vector<std::string> aChildNames(aItems.size());
    for (std::size_t i = 0; i < aItems.size(); ++i) {
        if (!aItems[i].aChildren.empty())
            aChildNames[i] = EmitMenuItems(aItems[i].aChildren, strName + "_" + std::to_string(i), out);
    }
    out << "constexpr CMenuItemTemplate " << strName << "[] = {\n";
    for (std::size_t i = 0; i < aItems.size(); ++i) {
        const MenuItem& item = aItems[i];
        // The same bit the parser sets for SEPARATOR. Such an entry gets a null text instead of an
        // empty literal, giving the row {nullptr, 0, 0x00000800U, nullptr, 0}.
        const bool bSeparator = (item.nFlags & 0x800U) != 0;
        out << "    {" << (bSeparator ? std::string("nullptr") : CppLiteral(item.strText)) << ", " << item.nId << ", "
            << Hex(item.nFlags) << ", " << (aChildNames[i].empty() ? std::string("nullptr") : aChildNames[i]) << ", "
            << item.aChildren.size() << "},\n";
    }
    // Only keeps the array non-empty. The count written by the parent row or by kMenus is still
    // aItems.size(), which is 0, so the placeholder is not counted as an entry.
    if (aItems.empty())
        out << "    {nullptr, 0, 0x00000800U, nullptr, 0},\n";
    out << "};\n";
    return strName;
}

// The image files as byte arrays, with their look-up functions (icons and bitmaps apart).
void EmitImages(const ResourceScript& script, std::ostream& out)
{
    out << "\nnamespace {\n";
    // The kind is part of the array name because an icon and a bitmap may carry the same id.
    for (const ImageEntry& image : script.aImages) {
        out << "constexpr unsigned char kImage" << (image.eKind == ImageKind::Icon ? "Icon" : "Bitmap") << image.nId
            << "[] = {";
        // The inner cast to unsigned char comes first because char may be signed: byte 0x89 must
        // print as 137, not as a huge number from sign extension. A new line starts at every 24th
        // byte, the first included.
        for (std::size_t i = 0; i < image.strBytes.size(); ++i)
            out << (i % 24 == 0 ? "\n    " : "")
                << static_cast<unsigned int>(static_cast<unsigned char>(image.strBytes[i])) << ",";
        out << "\n};\n";
    }
    for (const ImageKind eKind : {ImageKind::Icon, ImageKind::Bitmap}) {
        const char* pszKind = eKind == ImageKind::Icon ? "Icon" : "Bitmap";
        out << "constexpr CBitmapResource k" << pszKind << "s[] = {\n";
        bool bAny = false;
        for (const ImageEntry& image : script.aImages) {
            if (image.eKind != eKind)
                continue;
            out << "    {" << image.nId << ", kImage" << pszKind << image.nId << ", " << image.strBytes.size()
                << "},\n";
            bAny = true;
        }
        // The generated look-ups pass std::size of the array, which counts this row too. FindImage
        // skips it by its null pData, so looking up id 0 in an empty table gives nullptr.
        if (!bAny)
            out << "    {0, nullptr, 0},\n";
        out << "};\n";
    }
    out << "const CBitmapResource* FindImage(const CBitmapResource* pImages, unsigned int nImages, UINT nId)\n"
           "{\n"
           "    for (unsigned int i = 0; i < nImages; ++i) {\n"
           "        if (pImages[i].pData != nullptr && pImages[i].nId == nId)\n"
           "            return &pImages[i];\n"
           "    }\n"
           "    return nullptr;\n"
           "}\n"
           "}  // namespace\n\n"
           "const CBitmapResource* FindBitmapResource(UINT nId)\n"
           "{\n"
           "    return FindImage(kBitmaps, static_cast<unsigned int>(std::size(kBitmaps)), nId);\n"
           "}\n\n"
           "const CBitmapResource* FindIconResource(UINT nId)\n"
           "{\n"
           "    return FindImage(kIcons, static_cast<unsigned int>(std::size(kIcons)), nId);\n"
           "}\n";
}

}  // namespace

void EmitDialogTables(const ResourceScript& script, std::ostream& out)
{
    // The generated includes must precede the rest of the output: std::size in the image look-ups
    // needs <iterator>, and the tables use types that these headers bring in.
    out << "\n// Dialog templates and menus.\n"
           "#include \"resources/StringTable.h\"\n"
           "#include \"resources/DialogTemplate.h\"\n\n"
           "#include <iterator>\n\n"
           "namespace {\n";
    for (const DialogEntry& d : script.aDialogs) {
        const std::string strItems = "kItems" + Suffix(d.lang, d.nId);
        out << "constexpr CDialogItemTemplate " << strItems << "[] = {\n";
        for (const DialogControl& c : d.aControls)
            out << "    {" << c.nId << ", " << KindName(c.eKind) << ", " << Hex(c.dwStyle) << ", " << Hex(c.dwExStyle)
                << ", " << c.x << ", " << c.y << ", " << c.cx << ", " << c.cy << ", " << CppLiteral(c.strText) << ", "
                << c.nImageId << "},\n";
        // The dialog's row still carries a count of 0, but kItems stays a real array. FindSlot
        // skips slots with a null pItems, so without this a dialog without controls could not be
        // found.
        if (d.aControls.empty())
            out << "    {0, ControlClass::Static, 0, 0, 0, 0, 0, 0, \"\", 0},\n";
        out << "};\n";
    }
    out << "struct DialogSlot {\n    kv::res::ResLanguage lang;\n    CDialogTemplate tmpl;\n};\n"
           "constexpr DialogSlot kDialogs[] = {\n";
    for (const DialogEntry& d : script.aDialogs)
        out << "    {" << LanguageName(d.lang) << ", {" << d.nId << ", " << Hex(d.dwStyle) << ", " << Hex(d.dwExStyle)
            << ", " << d.x << ", " << d.y << ", " << d.cx << ", " << d.cy << ", " << CppLiteral(d.strCaption) << ", "
            << CppLiteral(d.strFontFace) << ", " << d.nPointSize << ", kItems" << Suffix(d.lang, d.nId) << ", "
            << d.aControls.size() << "}},\n";
    // Not searched at all: the look-up below is given aDialogs.size() as its count, here 0, and
    // not the length of the array.
    if (script.aDialogs.empty())
        out << "    {kv::res::ResLanguage::English, {0, 0, 0, 0, 0, 0, 0, \"\", \"\", 0, nullptr, 0}},\n";
    out << "};\n";
    // The returned name is ignored; the kMenus rows below rebuild it from the same prefix and
    // Suffix.
    for (const MenuEntry& m : script.aMenus)
        EmitMenuItems(m.aItems, "kMenu" + Suffix(m.lang, m.nId), out);
    out << "struct MenuSlot {\n    kv::res::ResLanguage lang;\n    CMenuTemplate tmpl;\n};\n"
           "constexpr MenuSlot kMenus[] = {\n";
    for (const MenuEntry& m : script.aMenus)
        out << "    {" << LanguageName(m.lang) << ", {" << m.nId << ", kMenu" << Suffix(m.lang, m.nId) << ", "
            << m.aItems.size() << "}},\n";
    if (script.aMenus.empty())
        out << "    {kv::res::ResLanguage::English, {0, nullptr, 0}},\n";
    // FindSlot serves both slot types, so both templates must have nId and pItems. A match in the
    // current language returns at once, while an English one is only remembered, which makes the
    // order of rows irrelevant. With neither, the answer is nullptr.
    out << "};\n\n"
           "// The entry of the current language, else the English one.\n"
           "template <class Slot>\n"
           "auto FindSlot(const Slot* pSlots, unsigned int nSlots, unsigned int nId) -> decltype(&pSlots->tmpl)\n"
           "{\n"
           "    const kv::res::ResLanguage lang = kv::res::CurrentLanguage();\n"
           "    decltype(&pSlots->tmpl) pEnglish = nullptr;\n"
           "    for (unsigned int i = 0; i < nSlots; ++i) {\n"
           "        if (pSlots[i].tmpl.nId != nId || pSlots[i].tmpl.pItems == nullptr)\n"
           "            continue;\n"
           "        if (pSlots[i].lang == lang)\n"
           "            return &pSlots[i].tmpl;\n"
           "        if (pSlots[i].lang == kv::res::ResLanguage::English)\n"
           "            pEnglish = &pSlots[i].tmpl;\n"
           "    }\n"
           "    return pEnglish;\n"
           "}\n"
           "}  // namespace\n\n"
           "const CDialogTemplate* FindDialogTemplate(UINT nId)\n"
           "{\n"
           "    return FindSlot(kDialogs, "
        << script.aDialogs.size()
        << ", nId);\n"
           "}\n\n"
           "const CMenuTemplate* FindMenuTemplate(UINT nId)\n"
           "{\n"
           "    return FindSlot(kMenus, "
        << script.aMenus.size()
        << ", nId);\n"
           "}\n";
    // Comes last because it opens its own unnamed namespace and relies on the includes written
    // above.
    EmitImages(script, out);
}

}  // namespace kv::rc
