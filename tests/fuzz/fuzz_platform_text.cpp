// Settings files read from disk: a registry hive's REGEDIT4 text and a profile file. Whatever
// the input, parsing never fails badly, and what we write reads back to the same thing.
#include "platform/ProfileText.h"
#include "platform/RegistryText.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const std::string_view strText(reinterpret_cast<const char*>(pData), nSize);

    const kv::platform::CRegistryHive hive("HKEY_CURRENT_USER", strText);
    const std::string strWritten = hive.Text();
    if (kv::platform::CRegistryHive("HKEY_CURRENT_USER", strWritten).Text() != strWritten)
        std::abort();

    kv::platform::CProfileText profile(strText);
    for (const std::string& strSection : profile.Sections())
        for (const std::string& strKey : profile.Keys(strSection))
            if (!profile.Find(strSection, strKey))
                std::abort();
    profile.Set("Scanner0", "Name", "\" x \"");
    profile.DeleteKey("ScannerList", "Count");
    const std::string strProfile = profile.Text();
    const kv::platform::CProfileText reread(strProfile);
    if (reread.Find("Scanner0", "Name").value_or("") != "\" x \"" || reread.Text() != strProfile)
        std::abort();
    kv::platform::CProfileText emptied(strProfile);
    emptied.DeleteSection("Scanner0");
    if (emptied.Find("Scanner0", "Name"))
        std::abort();
    return 0;
}
