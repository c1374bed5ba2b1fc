// The resource compiler's DIALOGEX and MENU statements: control statements and their default
// styles, NOT, symbols, languages, and the faults it refuses.
#include "resources/rc/RcLexer.h"
#include "resources/rc/RcParser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using kv::rc::ControlKind;
using kv::rc::CRcError;
using kv::rc::ResourceScript;

// Fixture around ParseScript, which takes a path and not text. Parse writes the script to a file
// of its own in /tmp and keeps that path in m_strPath, so that a test can look for it in a fault's
// message. One file exists at a time: the next Parse or TearDown removes it.
class RcDialogParserTest : public ::testing::Test {
protected:
    ResourceScript Parse(const std::string& strScript)
    {
        // mkstemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char szPath[] = "/tmp/kv-rc-XXXXXX";
        const int fd = mkstemp(szPath);
        EXPECT_GE(fd, 0);
        close(fd);
        // A test may parse several scripts, as the table of faults does. m_strPath holds one path,
        // so the earlier file has to go before it is overwritten.
        if (!m_strPath.empty())
            std::remove(m_strPath.c_str());
        // Set before parsing: when ParseScript throws, the catch block and TearDown still need the
        // path.
        m_strPath = szPath;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before ParseScript opens it.
        std::ofstream(m_strPath) << strScript;
        return kv::rc::ParseScript(m_strPath);
    }
    void TearDown() override
    {
        if (!m_strPath.empty())
            std::remove(m_strPath.c_str());
    }
    std::string m_strPath;
};

// WS_CHILD (0x40000000) and WS_VISIBLE (0x10000000), which the parser adds to a control although
// no statement in the script names them.
constexpr std::uint32_t kChildVisible = 0x50000000;

TEST_F(RcDialogParserTest, ReadsADialogWithEachControlStatement)
{
    // IDC_NAME is defined in the script itself. IDC_STATIC, IDOK and ID_HELP are not, so the
    // parser has to know them.
    const ResourceScript script = Parse(R"rc(
#define IDC_NAME 5020
LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US
5008 DIALOGEX 0, 0, 159, 55
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Setting"
FONT 8, "MS Sans Serif", 0, 0, 0x1
BEGIN
    LTEXT           "Save &to", IDC_STATIC, 10, 5, 60, 8
    CTEXT           "Mid", 7, 1, 2, 3, 4
    EDITTEXT        IDC_NAME, 10, 15, 130, 12, ES_AUTOHSCROLL | ES_PASSWORD
    EDITTEXT        5021, 1, 1, 1, 1, ES_AUTOHSCROLL | NOT WS_BORDER
    DEFPUSHBUTTON   "OK", IDOK, 50, 35, 50, 14
    PUSHBUTTON      "&Help", ID_HELP, 105, 35, 50, 14, WS_DISABLED
    AUTOCHECKBOX    "&Save", 5010, 110, 35, 61, 10
    CONTROL         "", 5000, "SysListView32", LVS_REPORT | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP, 5, 20, 250, 105
    CONTROL         "", 5006, "msctls_progress32", WS_BORDER, 7, 181, 216, 9
    CONTROL         1000, 1094, "Static", SS_BITMAP, 3, 6, 190, 74
    LTEXT           "", 5017, 7, 194, 216, 10, SS_SUNKEN
END
)rc");
    ASSERT_EQ(script.aDialogs.size(), 1U);
    const kv::rc::DialogEntry& d = script.aDialogs[0];
    EXPECT_EQ(d.nId, 5008U);
    EXPECT_EQ(d.strCaption, "Setting");
    EXPECT_EQ(d.strFontFace, "MS Sans Serif");
    EXPECT_EQ(d.nPointSize, 8);
    EXPECT_EQ(d.cx, 159);
    EXPECT_EQ(d.cy, 55);
    // Compared as a whole, so the dialog's style must hold the five flags of the STYLE line and no
    // default beside them.
    EXPECT_EQ(d.dwStyle, 0x40U | 0x80U | 0x80000000U | 0x00C00000U | 0x00080000U);
    // An ASSERT, because the lines below index c[0] to c[10] and would read past the end of a
    // shorter vector.
    ASSERT_EQ(d.aControls.size(), 11U);
    const auto& c = d.aControls;
    EXPECT_EQ(c[0].nId, -1);
    EXPECT_EQ(c[0].eKind, ControlKind::Static);
    // LTEXT names no style here; 0x00020000 is WS_GROUP, its default.
    EXPECT_EQ(c[0].dwStyle, kChildVisible | 0x00020000U);
    EXPECT_EQ(c[0].strText, "Save &to");
    EXPECT_EQ(c[1].dwStyle & 0x1FU, 1U);
    EXPECT_EQ(c[2].nId, 5020);
    EXPECT_EQ(c[2].eKind, ControlKind::Edit);
    // WS_BORDER and WS_TABSTOP come from EDITTEXT's defaults, 0x80 and 0x20 from the ES_ flags in
    // the script.
    EXPECT_EQ(c[2].dwStyle, kChildVisible | 0x00800000U | 0x00010000U | 0x80U | 0x20U);
    // NOT has to clear a bit that the statement's default set, not merely leave out one the script
    // named.
    EXPECT_EQ(c[3].dwStyle & 0x00800000U, 0U);
    EXPECT_EQ(c[4].nId, 1);
    EXPECT_EQ(c[4].dwStyle, kChildVisible | 0x00010000U | 0x1U);
    // 0xE146 is above 32767 and must stay positive, while IDC_STATIC in c[0] reads as -1.
    EXPECT_EQ(c[5].nId, 0xE146);
    EXPECT_NE(c[5].dwStyle & 0x08000000U, 0U);
    EXPECT_EQ(c[6].dwStyle & 0xFU, 3U);
    EXPECT_EQ(c[7].eKind, ControlKind::ListView);
    EXPECT_EQ(c[7].dwStyle, kChildVisible | 0x1U | 0x4U | 0x00800000U | 0x00010000U);
    EXPECT_EQ(c[8].eKind, ControlKind::Progress);
    // A number in place of CONTROL's text names an image, so 1000 lands in nImageId.
    EXPECT_EQ(c[9].nImageId, 1000U);
    EXPECT_EQ(c[9].dwStyle & 0x1FU, 0xEU);
    EXPECT_NE(c[10].dwStyle & 0x1000U, 0U);
    EXPECT_EQ(c[10].x, 7);
    EXPECT_EQ(c[10].cy, 10);
}

TEST_F(RcDialogParserTest, ReadsMenusAndKeepsLanguagesApart)
{
    // Both menus have the id 5007, and only the LANGUAGE statement before each tells them apart.
    // Without it the second would be the "duplicate menu" fault of kFaults. The literal is raw, so
    // the \x escapes reach the parser as typed.
    const ResourceScript script = Parse(R"rc(
LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US
5007 MENU
BEGIN
    POPUP "FILE_LIST"
    BEGIN
        MENUITEM "&Import",  32775
        MENUITEM SEPARATOR
        MENUITEM "&Update",  32777, GRAYED
    END
END
LANGUAGE LANG_JAPANESE, SUBLANG_DEFAULT
5007 MENU
BEGIN
    POPUP "FILE_LIST"
    BEGIN
        MENUITEM "\xe5\x8f\x96\xe3\x82\x8a\xe8\xbe\xbc\xe3\x81\xbf(&I)", 32775
    END
END
)rc");
    ASSERT_EQ(script.aMenus.size(), 2U);
    const kv::rc::MenuEntry& en = script.aMenus[0];
    ASSERT_EQ(en.aItems.size(), 1U);
    EXPECT_EQ(en.aItems[0].strText, "FILE_LIST");
    // 0x10 is MF_POPUP; the children below carry MF_SEPARATOR (0x800) and MF_GRAYED (0x1).
    EXPECT_EQ(en.aItems[0].nFlags, 0x10U);
    ASSERT_EQ(en.aItems[0].aChildren.size(), 3U);
    EXPECT_EQ(en.aItems[0].aChildren[0].nId, 32775U);
    EXPECT_EQ(en.aItems[0].aChildren[1].nFlags, 0x800U);
    EXPECT_EQ(en.aItems[0].aChildren[2].nFlags, 0x1U);
    EXPECT_EQ(script.aMenus[1].lang, kv::rc::Language::Japanese);
    EXPECT_EQ(en.lang, kv::rc::Language::English);
}

TEST_F(RcDialogParserTest, EmbedsIconAndBitmapFilesNamedRelativeToTheScript)
{
    char szFolder[] = "/tmp/kv-rc-img-XXXXXX";
    ASSERT_NE(mkdtemp(szFolder), nullptr);
    const std::string strFolder = szFolder;
    // The length is given because the data holds a zero byte: a plain literal would end after
    // "IC", and the test shows that the bytes after the zero are kept.
    std::ofstream(strFolder + "/a.ico", std::ios::binary) << std::string("IC\0ON", 5);
    std::ofstream(strFolder + "/b.bmp", std::ios::binary) << "BMdata";
    const std::string strScript = strFolder + "/x.rc";
    std::ofstream(strScript) << "5003 ICON \"a.ico\"\n1000 BITMAP DISCARDABLE \"b.bmp\"\n";
    const ResourceScript script = kv::rc::ParseScript(strScript);
    ASSERT_EQ(script.aImages.size(), 2U);
    EXPECT_EQ(script.aImages[0].eKind, kv::rc::ImageKind::Icon);
    EXPECT_EQ(script.aImages[0].nId, 5003U);
    EXPECT_EQ(script.aImages[0].strBytes, std::string("IC\0ON", 5));
    EXPECT_EQ(script.aImages[1].eKind, kv::rc::ImageKind::Bitmap);
    EXPECT_EQ(script.aImages[1].strBytes, "BMdata");
    // Opening the file again truncates it, so this statement is the whole script.
    std::ofstream(strScript) << "7 BITMAP \"missing.bmp\"\n";
    EXPECT_THROW(kv::rc::ParseScript(strScript), CRcError);
    std::filesystem::remove_all(strFolder);
}

struct FaultCase {
    const char* pszName;
    const char* pszScript;
};

// Scripts that each break one rule. 70000 is more than the 65535 a 16-bit id can hold, and the
// duplicates share both id and language, as no LANGUAGE statement separates them.
const FaultCase kFaults[] = {
    {"unknown symbol", "1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"a\", IDC_NOPE, 0,0,1,1\nEND\n"},
    {"unknown control class", "1 DIALOGEX 0,0,1,1\nBEGIN\n CONTROL \"\", 2, \"ComboBox\", 0, 0,0,1,1\nEND\n"},
    {"unknown control statement", "1 DIALOGEX 0,0,1,1\nBEGIN\n COMBOBOX 2, 0,0,1,1\nEND\n"},
    {"missing END", "1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"a\", 2, 0,0,1,1\n"},
    {"duplicate dialog", "1 DIALOGEX 0,0,1,1\nBEGIN\nEND\n1 DIALOGEX 0,0,1,1\nBEGIN\nEND\n"},
    {"duplicate menu", "2 MENU\nBEGIN\nEND\n2 MENU\nBEGIN\nEND\n"},
    {"control id out of range", "1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"a\", 70000, 0,0,1,1\nEND\n"},
    {"menu entry without id", "2 MENU\nBEGIN\n MENUITEM \"a\"\nEND\n"},
};

TEST_F(RcDialogParserTest, RefusesBrokenStatementsWithTheirPlace)
{
    for (const FaultCase& f : kFaults) {
        SCOPED_TRACE(f.pszName);
        try {
            Parse(f.pszScript);
            ADD_FAILURE() << "accepted";
        } catch (const CRcError& e) {
            // The place starts with the script's path and a colon. m_strPath is the file of the
            // Parse call that has just thrown.
            EXPECT_NE(e.strMessage.find(m_strPath + ":"), std::string::npos) << e.strMessage;
        }
    }
}

}  // namespace
