// The text of a profile (INI) file as lines, with lookups and edits by section and key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

class CProfileText {
public:
    explicit CProfileText(std::string_view strText);

    // The raw value (trimmed, quotes kept) of the first matching key of the first matching section.
    std::optional<std::string> Find(std::string_view strSection, std::string_view strKey) const;
    // Section names in file order (first occurrences) and the keys of a section.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view strSection) const;

    void Set(std::string_view strSection, std::string_view strKey, std::string_view strValue);
    // Answer whether anything changed.
    bool DeleteKey(std::string_view strSection, std::string_view strKey);
    bool DeleteSection(std::string_view strSection);

    std::string Text() const;

    struct Line {
        std::string strText;
        enum class Kind { Other, Section, Entry } kind = Kind::Other;
        std::string strName;   // section name or key, trimmed
        std::string strValue;  // entry value, trimmed
    };
    const std::vector<Line>& Lines() const { return m_lines; }

private:
    static Line Parse(std::string strText);
    // Index of the first header of the section, or npos.
    std::size_t FindSection(std::string_view strSection) const;
    // One past the last line belonging to the section that starts at nHeader.
    std::size_t SectionEnd(std::size_t nHeader) const;

    std::vector<Line> m_lines;
    bool m_bCrLf = false;
};

// Case-insensitive comparison of ASCII names, as the profile API and the registry compare.
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace kv::platform
