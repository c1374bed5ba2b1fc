#include "bench/common/MixedDocument.h"

#include "settings/Settings.h"

#include <cstdlib>
#include <stdexcept>

namespace kv::bench {

void RunQuiet(const std::string& strCommand)
{
    if (std::system((strCommand + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + strCommand);
}

std::filesystem::path MakeMixedDocument(const std::filesystem::path& work)
{
    const std::string d = work.string();
    RunQuiet("convert -size 1728x2200 xc:white -fill black -draw 'rectangle 100,100 1600,180' -pointsize 60 "
             "-annotate +150+600 'fax page' -type bilevel -depth 1 -density 200 -units PixelsPerInch -compress "
             "none " +
             d + "/f.tif");
    RunQuiet("tiffcp -c g3 " + d + "/f.tif " + d + "/fax.tif");
    RunQuiet("convert -size 1200x1600 plasma:fractal -seed 5 -alpha off -type TrueColor -density 150 -units "
             "PixelsPerInch -compress jpeg -quality 85 " +
             d + "/colour.tif");
    RunQuiet("convert -size 1200x1600 gradient:white-black -colorspace Gray -depth 8 -density 150 -units "
             "PixelsPerInch -compress none " +
             d + "/grey.tif");
    std::string strPages;
    for (int i = 0; i < 50; ++i)
        strPages += " " + d + (i % 3 == 0 ? "/fax.tif" : i % 3 == 1 ? "/colour.tif" : "/grey.tif");
    RunQuiet("tiffcp" + strPages + " " + d + "/" + kMixedDocument);
    return work / kMixedDocument;
}

void SaveMailboxLogin(unsigned short nPort, const std::filesystem::path& saveDir)
{
    CSettings settings(CAppProfile("Verdane", "Korvel 7020K"),
                       CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
    settings.m_strServer = "127.0.0.1";
    settings.m_nPort = nPort;
    settings.m_strUser = "001";
    settings.m_strPassword = "1001";
    settings.m_bSavePasswd = TRUE;
    settings.m_nBoxNo = 1;
    settings.m_strTempDir = saveDir.string();
    settings.SaveSettings();
}

}  // namespace kv::bench
