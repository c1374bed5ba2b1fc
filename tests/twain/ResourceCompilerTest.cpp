// kv_rc: reading resource scripts and writing their tables.
#include "resources/rc/RcEmitter.h"
#include "resources/rc/RcLexer.h"
#include "resources/rc/RcParser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using kv::rc::CRcError;
using kv::rc::Language;

// Drives the script parser and the C++ emitter, and checks the records they yield and the errors
// they raise. Write puts a script into a directory made fresh for the test, ParseScript reads it
// from there, and ErrorOf turns a CRcError into its message so that faulty scripts can be compared
// by text. The emitter test passes over the parser and builds its records by hand. The paths
// written are kept in m_astrFiles, because the directory can only be removed once it is empty.
class ResourceCompiler : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pszTmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X characters in
        // place, so they must end the string, and m_strDir holds the real path afterwards.
        m_strDir = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/kv-rc-XXXXXX";
        ASSERT_NE(mkdtemp(m_strDir.data()), nullptr);
    }
    void TearDown() override
    {
        // A name written twice is listed twice: the eight faulty scripts all go to bad.rc. The
        // unlinks after the first fail, and their result is ignored.
        for (const std::string& strFile : m_astrFiles)
            unlink(strFile.c_str());
        rmdir(m_strDir.c_str());
    }
    std::string Write(const std::string& strName, const std::string& strText)
    {
        const std::string strPath = m_strDir + "/" + strName;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller can parse the path.
        std::ofstream(strPath, std::ios::binary) << strText;
        m_astrFiles.push_back(strPath);
        return strPath;
    }
    std::string ErrorOf(const std::string& strText)
    {
        try {
            kv::rc::ParseScript(Write("bad.rc", strText));
        } catch (const CRcError& e) {
            return e.strMessage;
        }
        // An empty answer means the script was accepted. Exceptions of other types are not caught
        // here and fail the test.
        return "";
    }

    std::string m_strDir;
    std::vector<std::string> m_astrFiles;
};

TEST_F(ResourceCompiler, ReadsStringTablesInTheirLanguageSections)
{
    // The three macros cover a plain number, a number in parentheses and hex, where (0x10) must be
    // read as 16, and a macro without a value.
    Write("resource.h", "#define IDS_HELLO 7\n#define IDS_HEX (0x10)\n#define APSTUDIO_FLAG\n");
    const std::string strScript = Write("a.rc",
                                        "#include \"resource.h\"\n"
                                        "#include <winres.h>\n"
                                        "#pragma code_page(65001)\n"
                                        "/* block\n comment */\n"
                                        "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
                                        "STRINGTABLE DISCARDABLE\n"
                                        "BEGIN\n"
                                        "    IDS_HELLO \"Hello\"   // trailing comment\n"
                                        "    IDS_HEX, \"Line\\nTab\\tQuote\"\"Back\\\\\"\n"
                                        "    3 \"two blanks  \"\n"
                                        "END\n"
                                        "LANGUAGE LANG_JAPANESE, SUBLANG_DEFAULT\n"
                                        "STRINGTABLE { IDS_HELLO \"\xE3\x81\x93\" }\n");
    const kv::rc::ResourceScript script = kv::rc::ParseScript(strScript);
    ASSERT_EQ(script.aStrings.size(), 4u);
    EXPECT_EQ(script.aStrings[0].nId, 7u);
    EXPECT_EQ(script.aStrings[0].strText, "Hello");
    EXPECT_EQ(script.aStrings[1].nId, 16u);
    EXPECT_EQ(script.aStrings[1].strText, "Line\nTab\tQuote\"Back\\");
    EXPECT_EQ(script.aStrings[2].strText, "two blanks  ");
    EXPECT_EQ(script.aStrings[3].lang, Language::Japanese);
    EXPECT_EQ(script.aStrings[3].nId, 7u);
    EXPECT_EQ(script.aStrings[3].strText, "\xE3\x81\x93");
}

TEST_F(ResourceCompiler, RefusesFaultyScriptsWithTheirLine)
{
    struct Case {
        const char* pszScript;
        const char* pszMessage;
    };
    const Case cases[] = {
        {"STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", ":4: string 1 defined twice"},
        {"STRINGTABLE\nBEGIN\n 1 \"open\nEND\n", ":3: unterminated string"},
        {"STRINGTABLE\nBEGIN\n 70000 \"big\"\nEND\n", ":3: identifier out of range"},
        {"STRINGTABLE\nBEGIN\n IDS_NONE \"x\"\nEND\n", ":3: unknown symbol IDS_NONE"},
        {"STRINGTABLE\nBEGIN\n 1 \"x\"\n", "STRINGTABLE without END"},
        {"LANGUAGE LANG_KLINGON, SUBLANG_DEFAULT\n", ":1: unsupported language"},
        {"\n5000 FROBNICATE 1, 2\n", ":2: resource type FROBNICATE is not supported"},
        {"STRINGTABLE\nBEGIN\n 1 \"bad \\q escape\"\nEND\n", ":3: unknown escape"},
    };
    for (const Case& c : cases) {
        const std::string strError = ErrorOf(c.pszScript);
        EXPECT_NE(strError.find(c.pszMessage), std::string::npos) << c.pszScript << " -> " << strError;
    }
}

TEST_F(ResourceCompiler, SameIdentifierInTwoLanguagesIsAllowed)
{
    // Duplicates are judged within a language, unlike the first faulty script, which defines 1
    // twice under the same one.
    EXPECT_EQ(ErrorOf("LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\nSTRINGTABLE { 1 \"a\" }\n"
                      "LANGUAGE LANG_JAPANESE, SUBLANG_DEFAULT\nSTRINGTABLE { 1 \"b\" }\n"),
              "");
}

TEST_F(ResourceCompiler, EmitsSortedPlainAsciiTables)
{
    kv::rc::ResourceScript script;
    // The records go in as Japanese 1, English 9, English 2 and must come out as English 2,
    // English 9, Japanese 1: by language first, then by number.
    script.aStrings.push_back({Language::Japanese, 1, "\xE3\x81\x93", 1});
    script.aStrings.push_back({Language::English, 9, "quote\" back\\ nl\n ?\?=", 2});
    script.aStrings.push_back({Language::English, 2, "two", 3});
    std::ostringstream out;
    kv::rc::EmitCpp(script, out);
    const std::string strCpp = out.str();
    // The loop variable has to be unsigned: as a signed char, a byte such as 0xE3 would be
    // negative and pass the comparison.
    for (const unsigned char c : strCpp)
        EXPECT_LT(c, 0x80);
    const std::size_t nTwo = strCpp.find("{ResLanguage::English, 2, \"two\", 3}");
    const std::size_t nNine = strCpp.find("{ResLanguage::English, 9, \"quote\\\" back\\\\ nl\\012 \\077\\077=\", 20}");
    // One Japanese character is three UTF-8 bytes, E3 81 93, or 343 201 223 in octal, hence the
    // length 3.
    const std::size_t nJa = strCpp.find("{ResLanguage::Japanese, 1, \"\\343\\201\\223\", 3}");
    ASSERT_NE(nTwo, std::string::npos) << strCpp;
    ASSERT_NE(nNine, std::string::npos) << strCpp;
    ASSERT_NE(nJa, std::string::npos) << strCpp;
    EXPECT_LT(nTwo, nNine);
    EXPECT_LT(nNine, nJa);
}

}  // namespace
