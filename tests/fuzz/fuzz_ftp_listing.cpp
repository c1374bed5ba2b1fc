// FTP listing lines (MLSD, Unix and DOS forms) and file masks from arbitrary bytes.
#include "platform/inet/FtpListing.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const std::string_view input(reinterpret_cast<const char*>(pData), nSize);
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
