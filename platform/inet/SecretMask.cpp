#include "platform/inet/SecretMask.h"

#include <cctype>
#include <vector>

namespace kv::inet {

namespace {

constexpr std::string_view kMask = "********";

char Folded(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the words of a reply line start: after "ddd-" or "ddd " and, on the lines after the
// first, after leading blanks.
std::size_t WordsStart(std::string_view line, bool bFirst)
{
    std::size_t i = 0;
    if (line.size() >= 4 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
        (line[3] == '-' || line[3] == ' '))
        i = 4;
    if (!bFirst)
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
    return i;
}

}  // namespace

std::string MaskSecret(std::string_view text, std::string_view secret)
{
    if (secret.empty())
        return std::string(text);

    // The words of all lines, run together, each character remembering where it stands.
    std::string words;
    std::vector<std::size_t> origin;
    for (std::size_t nLine = 0, nFirst = 0; nLine <= text.size(); ++nFirst) {
        std::size_t nEnd = text.find('\n', nLine);
        if (nEnd == std::string_view::npos)
            nEnd = text.size();
        const std::string_view line = text.substr(nLine, nEnd - nLine);
        for (std::size_t i = WordsStart(line, nFirst == 0); i < line.size(); ++i) {
            words += Folded(line[i]);
            origin.push_back(nLine + i);
        }
        nLine = nEnd + 1;
    }

    std::string folded;
    for (const char c : secret)
        folded += Folded(c);
    std::vector<bool> hidden(text.size(), false);
    for (std::size_t nAt = words.find(folded); nAt != std::string::npos; nAt = words.find(folded, nAt + 1))
        for (std::size_t i = 0; i < folded.size(); ++i)
            hidden[origin[nAt + i]] = true;
    // And wherever the text holds it as it stands, reply codes included.
    std::string whole;
    whole.reserve(text.size());
    for (const char c : text)
        whole += Folded(c);
    for (std::size_t nAt = whole.find(folded); nAt != std::string::npos; nAt = whole.find(folded, nAt + 1))
        for (std::size_t i = 0; i < folded.size(); ++i)
            hidden[nAt + i] = true;

    // Each hidden run within a line becomes one fixed mask, so its length tells nothing.
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (!hidden[i]) {
            result += text[i++];
            continue;
        }
        result += kMask;
        while (i < text.size() && hidden[i])
            ++i;
    }
    return result;
}

}  // namespace kv::inet
