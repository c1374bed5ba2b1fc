// FTP listing lines (MLSD, Unix and DOS forms), file masks and the password masking of reply
// texts from arbitrary bytes.
#include "platform/inet/FtpListing.h"
#include "platform/inet/SecretMask.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string Folded(std::string_view text)
{
    std::string folded;
    for (const char c : text)
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// The first line is the secret, the rest a reply: what comes out never holds the secret as it
// stands, in any letter case (a secret that holds the mask's own asterisk or a line feed aside).
void CheckMasking(std::string_view input)
{
    const std::size_t nLf = input.find('\n');
    if (nLf == std::string_view::npos)
        return;
    const std::string_view secret = input.substr(0, nLf);
    const std::string strMasked = kv::inet::MaskSecret(input.substr(nLf + 1), secret);
    if (!secret.empty() && secret.find('*') == std::string_view::npos &&
        Folded(strMasked).find(Folded(secret)) != std::string::npos)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const std::string_view input(reinterpret_cast<const char*>(pData), nSize);
    CheckMasking(input);
    const kv::inet::CListingDate today{2003, 6, 15};
    std::size_t nStart = 0;
    while (nStart <= input.size()) {
        std::size_t nEnd = input.find('\n', nStart);
        if (nEnd == std::string_view::npos)
            nEnd = input.size();
        const std::string_view line = input.substr(nStart, nEnd - nStart);
        for (const auto& entry : {kv::inet::ParseMlsdLine(line), kv::inet::ParseListLine(line, today)})
            if (entry)
                kv::inet::MatchFileMask("*.t?f", entry->m_strName);
        kv::inet::MatchFileMask(line, "scan0001.tif");
        nStart = nEnd + 1;
    }
    return 0;
}
