/*
 * Turns script text into one flat token vector in a single forward pass. Tokenize runs a temporary
 * CLexer, whose main loop skips blanks and comments, looks at the next character and hands over to
 * the reader for that kind of token. The readers share m_nPos and m_nLine: each starts at the
 * current position and leaves it just behind what it consumed. Line feeds matter only on directive
 * lines, where one is kept as a token so that the parser can see where the directive ends. The
 * vector closes with an End token, and a malformed token throws CRcError with file and line.
 */
#include "resources/rc/RcLexer.h"

#include <cctype>
#include <string_view>

namespace kv::rc {
namespace {

// The value of ch as a digit of base 8, 10 or 16; -1 when it is none.
int DigitValue(char ch, int nBase)
{
    // The cast keeps bytes above 0x7F from reaching std::tolower as negative values, which would
    // be undefined behaviour.
    const int c = std::tolower(static_cast<unsigned char>(ch));
    if (c >= '0' && c <= '9' && c - '0' < nBase)
        return c - '0';
    if (nBase == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One-shot scanner: Run moves m_nPos through the whole source and nothing resets it, so each
// source needs its own object.
class CLexer {
public:
    CLexer(const std::string& strSource, const std::string& strFile) : m_strSrc(strSource), m_strFile(strFile) { }

    std::vector<Token> Run()
    {
        std::vector<Token> aTokens;
        bool bInDirective = false;
        for (;;) {
            // While bInDirective is set, the line feed is left in place for the branch below,
            // which emits it and clears the flag.
            SkipBlanks(bInDirective);
            if (m_nPos >= m_strSrc.size())
                break;
            const char c = m_strSrc[m_nPos];
            if (c == '\n') {  // only reached inside a directive
                aTokens.push_back({TokenKind::Punct, "\n", 0, m_nLine});
                ++m_nPos;
                ++m_nLine;
                bInDirective = false;
            } else if (c == '#') {
                ++m_nPos;
                Token t = ReadWord();
                t.text = "#" + t.text;
                aTokens.push_back(t);
                // ReadRestOfLine stops in front of the line feed, so a directive yields exactly
                // three tokens: the # word, the rest of the line and "\n".
                aTokens.push_back(ReadRestOfLine());
                bInDirective = true;
            } else if (c == '"') {
                aTokens.push_back(ReadString());
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '-' && m_nPos + 1 < m_strSrc.size() &&
                        std::isdigit(static_cast<unsigned char>(m_strSrc[m_nPos + 1])))) {
                // A minus directly before a digit belongs to the number, so "5-3" gives the
                // numbers 5 and -3 with no Punct token between them.
                aTokens.push_back(ReadNumber());
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                aTokens.push_back(ReadWord());
            } else if (std::string_view(",|(){}+-~").find(c) != std::string_view::npos) {
                aTokens.push_back({TokenKind::Punct, std::string(1, c), 0, m_nLine});
                ++m_nPos;
            } else {
                Fail(std::string("unexpected character '") + c + "'");
            }
        }
        // A directive on a last line without a line feed still gets its "\n" token, because the
        // parser insists on one.
        if (bInDirective)
            aTokens.push_back({TokenKind::Punct, "\n", 0, m_nLine});
        aTokens.push_back({TokenKind::End, "", 0, m_nLine});
        return aTokens;
    }

private:
    [[noreturn]] void Fail(const std::string& strWhat) const
    {
        throw CRcError{m_strFile + ":" + std::to_string(m_nLine) + ": " + strWhat};
    }

    // Skips blanks and comments; a line feed stops the skip inside a directive.
    void SkipBlanks(bool bInDirective)
    {
        while (m_nPos < m_strSrc.size()) {
            const char c = m_strSrc[m_nPos];
            if (c == '\n') {
                if (bInDirective)
                    return;
                ++m_nLine;
                ++m_nPos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++m_nPos;
            } else if (m_strSrc.compare(m_nPos, 2, "//") == 0) {
                while (m_nPos < m_strSrc.size() && m_strSrc[m_nPos] != '\n')
                    ++m_nPos;
            } else if (m_strSrc.compare(m_nPos, 2, "/*") == 0) {
                const std::size_t nEnd = m_strSrc.find("*/", m_nPos + 2);
                if (nEnd == std::string::npos)
                    Fail("unterminated comment");
                // Line feeds within the comment are counted here because the jump below passes
                // over them; later tokens would otherwise carry line numbers that are too low.
                for (std::size_t i = m_nPos; i < nEnd; ++i)
                    if (m_strSrc[i] == '\n')
                        ++m_nLine;
                m_nPos = nEnd + 2;
            } else {
                return;
            }
        }
    }

    Token ReadWord()
    {
        Token t{TokenKind::Identifier, "", 0, m_nLine};
        while (m_nPos < m_strSrc.size() &&
               (std::isalnum(static_cast<unsigned char>(m_strSrc[m_nPos])) || m_strSrc[m_nPos] == '_'))
            t.text += m_strSrc[m_nPos++];
        // Run calls this at a letter or underscore, or right after '#', so only a '#' without a
        // word directly behind it ends up here.
        if (t.text.empty())
            Fail("expected a word");
        return t;
    }

    // The rest of a directive line as one String token, without a trailing // comment.
    Token ReadRestOfLine()
    {
        Token t{TokenKind::String, "", 0, m_nLine};
        while (m_nPos < m_strSrc.size() && m_strSrc[m_nPos] != '\n') {
            if (m_strSrc.compare(m_nPos, 2, "//") == 0) {
                while (m_nPos < m_strSrc.size() && m_strSrc[m_nPos] != '\n')
                    ++m_nPos;
                break;
            }
            t.text += m_strSrc[m_nPos++];
        }
        // Trimming also removes the carriage return of a CRLF line end; a rest of nothing but
        // blanks becomes an empty text.
        const std::size_t nFirst = t.text.find_first_not_of(" \t\r");
        const std::size_t nLast = t.text.find_last_not_of(" \t\r");
        t.text = nFirst == std::string::npos ? std::string() : t.text.substr(nFirst, nLast - nFirst + 1);
        return t;
    }

    // Reads an optional minus, then decimal or 0x digits: "-0x10" gives -16. A leading zero does
    // not mean octal, so "010" is ten.
    Token ReadNumber()
    {
        Token t{TokenKind::Number, "", 0, m_nLine};
        bool bNegative = false;
        if (m_strSrc[m_nPos] == '-') {
            bNegative = true;
            ++m_nPos;
        }
        int nBase = 10;
        if (m_strSrc.compare(m_nPos, 2, "0x") == 0 || m_strSrc.compare(m_nPos, 2, "0X") == 0) {
            nBase = 16;
            m_nPos += 2;
        }
        std::int64_t nValue = 0;
        bool bAny = false;
        while (m_nPos < m_strSrc.size()) {
            const int nDigit = DigitValue(m_strSrc[m_nPos], nBase);
            if (nDigit < 0)
                break;
            nValue = nValue * nBase + nDigit;
            // Checked after every digit, so the 64-bit value cannot overflow: before each step it
            // is at most 0xFFFFFFFF, and sixteen times that still fits.
            if (nValue > 0xFFFFFFFFLL)
                Fail("number out of range");
            bAny = true;
            ++m_nPos;
        }
        // Reached for a "0x" with no hexadecimal digit behind it.
        if (!bAny)
            Fail("malformed number");
        // The RC "L" suffix of long constants.
        if (m_nPos < m_strSrc.size() && (m_strSrc[m_nPos] == 'L' || m_strSrc[m_nPos] == 'l'))
            ++m_nPos;
        // The limit applies to the magnitude, so results run from -4294967295 to 4294967295;
        // narrower ranges are up to the parser.
        t.value = bNegative ? -nValue : nValue;
        return t;
    }

    // "..." with "" for a quote and the escapes \n \t \r \a \\ \" \ooo \xhh.
    Token ReadString()
    {
        Token t{TokenKind::String, "", 0, m_nLine};
        ++m_nPos;
        for (;;) {
            if (m_nPos >= m_strSrc.size() || m_strSrc[m_nPos] == '\n')
                Fail("unterminated string");
            const char c = m_strSrc[m_nPos++];
            if (c == '"') {
                // A quote ends the string unless another follows at once: "a""b" decodes to a"b.
                if (m_nPos < m_strSrc.size() && m_strSrc[m_nPos] == '"') {
                    t.text += '"';
                    ++m_nPos;
                    continue;
                }
                break;
            }
            if (c != '\\') {
                t.text += c;
                continue;
            }
            if (m_nPos >= m_strSrc.size())
                Fail("unterminated string");
            const char e = m_strSrc[m_nPos++];
            switch (e) {
            case 'n': t.text += '\n'; break;
            case 't': t.text += '\t'; break;
            case 'r': t.text += '\r'; break;
            case 'a': t.text += '\a'; break;
            case '\\': t.text += '\\'; break;
            case '"': t.text += '"'; break;
            // At most two hexadecimal digits are taken, so \x41B is the byte 0x41 followed by the
            // letter B.
            case 'x': t.text += static_cast<char>(ReadDigits(16, 2)); break;
            default:
                if (e >= '0' && e <= '7') {
                    // The digit just read is the first of the octal number, so step back and let
                    // ReadDigits see it: \101 gives 65, the letter A.
                    --m_nPos;
                    t.text += static_cast<char>(ReadDigits(8, 3));
                } else {
                    Fail(std::string("unknown escape \\") + e);
                }
            }
        }
        return t;
    }

    // Reads up to nMax digits and stops early at the first character that is not a digit of the
    // base. The result must fit one byte: octal 377 is 255 and passes, while octal 400 is 256 and
    // fails.
    int ReadDigits(int nBase, int nMax)
    {
        int nValue = 0;
        int nCount = 0;
        while (nCount < nMax && m_nPos < m_strSrc.size()) {
            const int nDigit = DigitValue(m_strSrc[m_nPos], nBase);
            if (nDigit < 0)
                break;
            nValue = nValue * nBase + nDigit;
            ++nCount;
            ++m_nPos;
        }
        if (nCount == 0 || nValue > 255)
            Fail("malformed escape");
        return nValue;
    }

    // A reference, not a copy: the source must outlive the lexer. Tokenize meets this by running
    // the lexer within one expression.
    const std::string& m_strSrc;
    std::string m_strFile;
    std::size_t m_nPos = 0;
    int m_nLine = 1;
};

}  // namespace

std::vector<Token> Tokenize(const std::string& strSource, const std::string& strFile)
{
    return CLexer(strSource, strFile).Run();
}

}  // namespace kv::rc
