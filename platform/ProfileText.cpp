/*
 * Splits the text into lines and classifies each one once, keeping the original characters beside
 * the parsed name and value. Edits therefore change only the lines they concern, and Text() gives
 * comments, blank lines and lines it could not parse back as they were. Lookups and edits share
 * one pattern: FindSection gives a header's index, SectionEnd the bound, and the lines between are
 * scanned. These indexes hold only until m_lines grows or shrinks.
 */
#include "platform/ProfileText.h"

#include <unordered_set>

namespace kv::platform {

namespace {

constexpr std::size_t npos = std::string::npos;

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view Trim(std::string_view s)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Independent of the locale; bytes outside A-Z, such as those of UTF-8 letters, pass unchanged and
// so must match exactly.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

CProfileText::Line CProfileText::Parse(std::string strText)
{
    Line line;
    const std::string_view trimmed = Trim(strText);
    if (!trimmed.empty() && trimmed.front() == '[') {
        // The last ']' closes the name, so "[a]b] x" names the section "a]b" and the rest is
        // ignored. Without a ']' the line stays Other, even if it holds an '='.
        const std::size_t nClose = trimmed.rfind(']');
        if (nClose != npos) {
            line.kind = Line::Kind::Section;
            line.strName = std::string(Trim(trimmed.substr(1, nClose - 1)));
        }
    } else if (!trimmed.empty() && trimmed.front() != ';') {
        // The first '=' divides, so "url=a=b" has the key "url" and the value "a=b".
        const std::size_t nEquals = trimmed.find('=');
        if (nEquals != npos) {
            line.kind = Line::Kind::Entry;
            line.strName = std::string(Trim(trimmed.substr(0, nEquals)));
            line.strValue = std::string(Trim(trimmed.substr(nEquals + 1)));
        }
    }
    // Moved last, because trimmed still views these characters until the name and value have been
    // copied out.
    line.strText = std::move(strText);
    return line;
}

CProfileText::CProfileText(std::string_view strText)
{
    std::size_t nStart = 0;
    // A final line break adds no empty line: for "a\nb\n" nStart reaches 4, the size, after two
    // lines.
    while (nStart < strText.size()) {
        std::size_t nEnd = strText.find('\n', nStart);
        if (nEnd == npos)
            nEnd = strText.size();
        std::string_view raw = strText.substr(nStart, nEnd - nStart);
        // One line ending in '\r' is enough to make Text() write "\r\n" after all lines, so mixed
        // endings come out uniform.
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
            m_bCrLf = true;
        }
        m_lines.push_back(Parse(std::string(raw)));
        nStart = nEnd + 1;
    }
}

std::size_t CProfileText::FindSection(std::string_view strSection) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::Kind::Section && NamesEqual(m_lines[i].strName, strSection))
            return i;
    return npos;
}

std::size_t CProfileText::SectionEnd(std::size_t nHeader) const
{
    // Any header ends the section, even one with the same name. Blank lines and comments above the
    // next header still belong to this section.
    std::size_t i = nHeader + 1;
    while (i < m_lines.size() && m_lines[i].kind != Line::Kind::Section)
        ++i;
    return i;
}

std::optional<std::string> CProfileText::Find(std::string_view strSection, std::string_view strKey) const
{
    const std::size_t nHeader = FindSection(strSection);
    if (nHeader == npos)
        return std::nullopt;
    const std::size_t nEnd = SectionEnd(nHeader);
    for (std::size_t i = nHeader + 1; i < nEnd; ++i)
        if (m_lines[i].kind == Line::Kind::Entry && NamesEqual(m_lines[i].strName, strKey))
            return m_lines[i].strValue;
    return std::nullopt;
}

std::vector<std::string> CProfileText::Sections() const
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Line& line : m_lines) {
        if (line.kind != Line::Kind::Section)
            continue;
        std::string strFolded = line.strName;
        for (char& c : strFolded)
            c = LowerAscii(c);
        // Folded names detect repeats, while the list keeps the first spelling: "[Main]" followed
        // by "[MAIN]" gives just "Main".
        if (seen.insert(std::move(strFolded)).second)
            names.push_back(line.strName);
    }
    return names;
}

std::vector<std::string> CProfileText::Keys(std::string_view strSection) const
{
    std::vector<std::string> names;
    const std::size_t nHeader = FindSection(strSection);
    if (nHeader == npos)
        return names;
    const std::size_t nEnd = SectionEnd(nHeader);
    // Repeated keys are listed as often as they occur, unlike repeated sections.
    for (std::size_t i = nHeader + 1; i < nEnd; ++i)
        if (m_lines[i].kind == Line::Kind::Entry)
            names.push_back(m_lines[i].strName);
    return names;
}

// Replaces the first matching entry, or adds one to the section, or appends a new section. The
// arguments must hold no line break: each element of m_lines is one line, and a break inside it
// would be read as two lines next time.
void CProfileText::Set(std::string_view strSection, std::string_view strKey, std::string_view strValue)
{
    std::string strLine = std::string(strKey) + "=" + std::string(strValue);
    std::size_t nHeader = FindSection(strSection);
    if (nHeader == npos) {
        // Sets the new section off with a blank line, unless the text is empty or already ends
        // with one.
        if (!m_lines.empty() && !Trim(m_lines.back().strText).empty())
            m_lines.push_back(Parse(""));
        m_lines.push_back(Parse("[" + std::string(strSection) + "]"));
        m_lines.push_back(Parse(std::move(strLine)));
        return;
    }
    const std::size_t nEnd = SectionEnd(nHeader);
    // Starts at the header, so that a section without content gets its entry directly below it.
    std::size_t nLastFilled = nHeader;
    for (std::size_t i = nHeader + 1; i < nEnd; ++i) {
        if (m_lines[i].kind == Line::Kind::Entry && NamesEqual(m_lines[i].strName, strKey)) {
            // The key keeps the spelling it already has.
            m_lines[i] = Parse(m_lines[i].strName + "=" + std::string(strValue));
            return;
        }
        if (!Trim(m_lines[i].strText).empty())
            nLastFilled = i;
    }
    // Inserting after the last filled line keeps the blank lines before the next header. With
    // "[a]", "x=1", "", "[b]", a new key in "a" has nLastFilled 1 and goes in at index 2, above
    // the blank line.
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(nLastFilled + 1), Parse(std::move(strLine)));
}

bool CProfileText::DeleteKey(std::string_view strSection, std::string_view strKey)
{
    const std::size_t nHeader = FindSection(strSection);
    if (nHeader == npos)
        return false;
    const std::size_t nEnd = SectionEnd(nHeader);
    for (std::size_t i = nHeader + 1; i < nEnd; ++i) {
        if (m_lines[i].kind == Line::Kind::Entry && NamesEqual(m_lines[i].strName, strKey)) {
            // The erase shifts the later lines down and makes nEnd stale, so the scan must stop
            // here.
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

bool CProfileText::DeleteSection(std::string_view strSection)
{
    bool bChanged = false;
    // Removes every section of this name, as otherwise the next one would become the first match
    // and seem to bring the section back. The search starts again each time because the erase
    // invalidates the index; each pass removes at least the header, so the loop ends.
    for (std::size_t nHeader = FindSection(strSection); nHeader != npos; nHeader = FindSection(strSection)) {
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(nHeader),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(nHeader)));
        bChanged = true;
    }
    return bChanged;
}

std::string CProfileText::Text() const
{
    std::string strText;
    const char* pszEnd = m_bCrLf ? "\r\n" : "\n";
    // The last line gets an ending too, even if the parsed text had none there.
    for (const Line& line : m_lines) {
        strText += line.strText;
        strText += pszEnd;
    }
    return strText;
}

}  // namespace kv::platform
