/*
 * Parses a script by recursive descent over the lexer's tokens and fills a ResourceScript.
 * ParseScript makes one CParser for the script and its quoted includes; ParseFile tokenizes a
 * file, points the cursor at it and calls ParseStatement until the End token. Symbols, the current
 * language and the string identifiers seen so far carry on across files, so the order of #include,
 * #define and LANGUAGE matters. Dialog, menu and image statements go to ParseDialogOrMenu, which
 * works on the same cursor through IRcCursor. A fault throws CRcError and ends the whole parse.
 */
#include "resources/rc/RcParser.h"

#include "resources/rc/RcDialogParser.h"
#include "resources/rc/RcLexer.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace kv::rc {
namespace {

// Binary mode hands the bytes to the lexer unchanged, carriage returns included.
std::string ReadWholeFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
        throw CRcError{strPath + ": cannot open"};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Keeps the slash, so that a relative name can simply be appended: "res/app.rc" gives "res/", and
// "app.rc" gives an empty string. Only '/' counts as a separator.
std::string FolderOf(const std::string& strPath)
{
    const std::size_t n = strPath.find_last_of('/');
    return n == std::string::npos ? std::string() : strPath.substr(0, n + 1);
}

// The languages a LANGUAGE statement may name.
const std::map<std::string, Language> kLanguages = {
    {"LANG_ENGLISH", Language::English},
    {"LANG_JAPANESE", Language::Japanese},
};

// The cursor is m_pTokens, m_nPos and m_strFile together; they must change as one, or messages
// would name the wrong file. Token references that Peek and Next hand out point into the current
// file's vector and stay valid until its ParseFile returns.
class CParser : public IRcCursor {
public:
    explicit CParser(ResourceScript& script) : m_script(script) { }

    void ParseFile(const std::string& strPath)
    {
        // The script itself runs at depth 0, so sixteen levels of #include may be open below it.
        // This also ends a file that includes itself.
        if (m_nDepth > 16)
            throw CRcError{strPath + ": #include nested too deeply"};
        ++m_nDepth;
        const std::vector<Token> aTokens = Tokenize(ReadWholeFile(strPath), strPath);
        // Each file keeps its own cursor; nested files are parsed by recursion.
        const auto saved = std::make_tuple(m_pTokens, m_nPos, m_strFile);
        m_pTokens = &aTokens;
        m_nPos = 0;
        m_strFile = strPath;
        while (Peek().kind != TokenKind::End)
            ParseStatement();
        // Restored before aTokens goes out of scope, so the including file goes on with its own
        // tokens, right behind its #include line.
        std::tie(m_pTokens, m_nPos, m_strFile) = saved;
        --m_nDepth;
    }

    bool LookUpSymbol(const std::string& strName, std::int64_t& nValue) const override
    {
        // An unknown name returns false and leaves nValue untouched.
        const auto it = m_mapSymbols.find(strName);
        if (it == m_mapSymbols.end())
            return false;
        nValue = it->second;
        return true;
    }
    Language CurrentLanguage() const override { return m_lang; }
    std::string CurrentFile() const override { return m_strFile; }

    const Token& Peek(std::size_t nAhead = 0) const override
    {
        // Looking beyond the last token yields the End token, which Tokenize puts into every
        // vector, so callers may look ahead without checking the length.
        const std::size_t n = m_nPos + nAhead;
        return n < m_pTokens->size() ? (*m_pTokens)[n] : m_pTokens->back();
    }
    const Token& Next() override
    {
        const Token& t = Peek();
        // End is never consumed: further calls return it again, and the loop in ParseFile is sure
        // to meet it.
        if (t.kind != TokenKind::End)
            ++m_nPos;
        return t;
    }
    [[noreturn]] void Fail(const Token& t, const std::string& strWhat) const override
    {
        throw CRcError{m_strFile + ":" + std::to_string(t.line) + ": " + strWhat};
    }
    bool IsWord(const Token& t, const char* pszWord) const
    {
        return t.kind == TokenKind::Identifier && t.text == pszWord;
    }
    bool IsPunct(const Token& t, const char* pszPunct) const
    {
        return t.kind == TokenKind::Punct && t.text == pszPunct;
    }
    bool IsBegin(const Token& t) const { return IsWord(t, "BEGIN") || IsPunct(t, "{"); }
    bool IsEnd(const Token& t) const { return IsWord(t, "END") || IsPunct(t, "}"); }

    // A number or a #define'd symbol.
    std::int64_t ParseValue()
    {
        // Symbols resolve to their value at this point of the script, so a #define must come
        // before its first use.
        const Token& t = Next();
        if (t.kind == TokenKind::Number)
            return t.value;
        if (t.kind == TokenKind::Identifier) {
            const auto it = m_mapSymbols.find(t.text);
            if (it != m_mapSymbols.end())
                return it->second;
            Fail(t, "unknown symbol " + t.text);
        }
        Fail(t, "expected a number");
        return 0;  // not reached: Fail throws
    }

    unsigned int ParseId()
    {
        // Taken before ParseValue moves the cursor, so that a range error names the identifier's
        // own line. Both -1 and 65536 are refused.
        const Token& t = Peek();
        const std::int64_t n = ParseValue();
        if (n < 0 || n > 0xFFFF)
            Fail(t, "identifier out of range (0 to 65535)");
        return static_cast<unsigned int>(n);
    }

    void ParseStatement()
    {
        // The keywords are tested first because LANGUAGE and STRINGTABLE are identifiers too and
        // would otherwise pass for the <id> of "<id> <TYPE>". Nothing is consumed here; each
        // parser reads its statement from the first token.
        const Token& t = Peek();
        if (t.kind == TokenKind::Identifier && !t.text.empty() && t.text[0] == '#') {
            ParseDirective();
        } else if (IsWord(t, "LANGUAGE")) {
            ParseLanguage();
        } else if (IsWord(t, "STRINGTABLE")) {
            ParseStringTable();
        } else if ((t.kind == TokenKind::Number || t.kind == TokenKind::Identifier) &&
                   IsDialogOrMenuStatement(Peek(1))) {
            ParseDialogOrMenu(*this, m_script);
        } else if (t.kind == TokenKind::Number || t.kind == TokenKind::Identifier) {
            // "<id> <TYPE> ...": other resource types.
            Fail(Peek(1), "resource type " + Peek(1).text + " is not supported");
        } else {
            Fail(t, "unexpected " + t.text);
        }
    }

    void ParseDirective()
    {
        // All three tokens of the directive are taken before an include is entered, because
        // ParseFile saves the cursor and resumes at that place.
        const Token& directive = Next();
        const Token& rest = Next();
        if (!IsPunct(Next(), "\n"))
            Fail(directive, "malformed directive");
        if (directive.text == "#include") {
            // Quoted names are ours, relative to this file; <system> headers are skipped.
            if (rest.text.size() >= 2 && rest.text.front() == '"' && rest.text.back() == '"')
                ParseFile(FolderOf(m_strFile) + rest.text.substr(1, rest.text.size() - 2));
        } else if (directive.text == "#define") {
            DefineSymbol(directive, rest.text);
        }
        // #pragma, #undef and the editor's own markers carry nothing for us.
    }

    // "#define NAME value": a numeric value (decimal or hex, optionally in parentheses).
    void DefineSymbol(const Token& where, const std::string& strRest)
    {
        // The name runs to the first blank and the remainder is the value: "ID_OK (0x10)" is
        // stripped to "0x10" and stored as 16.
        std::istringstream ss(strRest);
        std::string strName;
        std::string strValue;
        ss >> strName;
        std::getline(ss, strValue);
        std::string strDigits;
        for (char c : strValue)
            if (c != '(' && c != ')' && c != ' ' && c != '\t')
                strDigits += c;
        if (strName.empty())
            Fail(where, "#define without a name");
        if (strDigits.empty())
            return;  // a flag symbol
        const std::vector<Token> aValue = Tokenize(strDigits, m_strFile);
        // A plain number gives two tokens, Number and End. "1+2" gives four and "OTHER" starts
        // with an Identifier, so neither defines a symbol.
        if (aValue.size() != 2 || aValue[0].kind != TokenKind::Number)
            return;  // not numeric
        // A repeated #define replaces the earlier value for the statements that follow; entries
        // already parsed keep theirs.
        m_mapSymbols[strName] = aValue[0].value;
    }

    void ParseLanguage()
    {
        Next();
        const Token& lang = Next();
        const auto it = kLanguages.find(lang.text);
        if (it == kLanguages.end())
            Fail(lang, "unsupported language " + lang.text);
        if (!IsPunct(Next(), ","))
            Fail(lang, "expected , and a sub-language");
        if (Next().kind != TokenKind::Identifier)
            Fail(lang, "expected a sub-language");
        // Set only once the statement has proved complete. It holds until the next LANGUAGE, even
        // beyond the end of an included file. The sub-language has to be an identifier but is not
        // stored.
        m_lang = it->second;
    }

    void ParseStringTable()
    {
        const Token& head = Next();
        // Memory options (DISCARDABLE, MOVEABLE, PURE ...) mean nothing here.
        while (Peek().kind == TokenKind::Identifier && !IsBegin(Peek()))
            Next();
        if (!IsBegin(Next()))
            Fail(head, "expected BEGIN");
        while (!IsEnd(Peek())) {
            // Without this test ParseId would complain at the end of the file; this way the
            // message names the line where the table starts.
            if (Peek().kind == TokenKind::End)
                Fail(head, "STRINGTABLE without END");
            const Token& idToken = Peek();
            StringEntry entry;
            entry.lang = m_lang;
            entry.nId = ParseId();
            entry.nLine = idToken.line;
            // The comma is optional: both 5, "Open" and 5 "Open" are accepted.
            if (IsPunct(Peek(), ","))
                Next();
            const Token& text = Next();
            if (text.kind != TokenKind::String)
                Fail(text, "expected a string");
            entry.strText = text.text;
            // The key pairs language and identifier, so number 5 may occur once in English and
            // once in Japanese. The set spans all tables and included files, not just this block.
            if (!m_setSeen.insert({m_lang, entry.nId}).second)
                Fail(idToken, "string " + std::to_string(entry.nId) + " defined twice in one language");
            m_script.aStrings.push_back(std::move(entry));
        }
        Next();
    }

    ResourceScript& m_script;
    std::map<std::string, std::int64_t> m_mapSymbols;
    std::set<std::pair<Language, unsigned int>> m_setSeen;
    Language m_lang = Language::English;
    // Not owned: points to the token vector local to the running ParseFile, and is null before the
    // first call.
    const std::vector<Token>* m_pTokens = nullptr;
    std::size_t m_nPos = 0;
    std::string m_strFile;
    int m_nDepth = 0;
};

}  // namespace

ResourceScript ParseScript(const std::string& strPath)
{
    ResourceScript script;
    // The temporary parser writes into script by reference, so its symbols and cursor are gone
    // when the result is returned.
    CParser(script).ParseFile(strPath);
    return script;
}

}  // namespace kv::rc
