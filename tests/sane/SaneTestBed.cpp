/*
 * Builds a throwaway world of folders and environment variables in which a SANE frontend and the
 * test process itself work from the same settings. The constructor makes the folders, then sets
 * this process's settings variables to match them, so that SaveSettings writes through the
 * product's own settings code to where the frontend reads. Scanimage starts the frontend with the
 * same values from Environment. MakeDocument and DecodedPages run shell commands, and ReadPnm
 * turns decoded and scanned pages into images that compare by value. The destructor restores the
 * variables and deletes the folders.
 */
#include "SaneTestBed.h"

#include "settings/Settings.h"
#include "settings/UserFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace kv::test {

namespace fs = std::filesystem;

namespace {

// A file that is missing or cannot be opened reads as an empty string, just as an empty file does.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& strText)
{
    std::ofstream out(path, std::ios::binary);
    out << strText;
}

// The settings the product's code in this process reads, as the frontends get them.
constexpr const char* kSettingNames[] = {"KV_SYSTEM_DIR", "KV_USER_DIR", "KV_RUNTIME_DIR", "KV_SECRET_SERVICE"};

}  // namespace

// The magic is set only after the whole header has been read, so each early return leaves it
// empty. For a header of P5, 100 64 and 255 on three lines, the loop collects 100, 64 and 255 and
// stops on the last newline; the pixels start one byte later.
CPnmImage ReadPnm(const fs::path& path)
{
    const std::string strData = ReadAll(path);
    CPnmImage image;
    if (strData.size() < 2 || strData[0] != 'P')
        return image;
    const std::string strMagic = strData.substr(0, 2);
    // P4 is bilevel and has no maximum value, so its header ends after width and height.
    const int nFields = strMagic == "P4" ? 2 : 3;
    std::size_t nAt = 2;
    std::vector<int> anFields;
    while (static_cast<int>(anFields.size()) < nFields && nAt < strData.size()) {
        if (std::isspace(static_cast<unsigned char>(strData[nAt]))) {
            ++nAt;
        } else if (strData[nAt] == '#') {
            nAt = strData.find('\n', nAt);
            if (nAt == std::string::npos)
                return image;
        } else {
            std::size_t nEnd = nAt;
            while (nEnd < strData.size() && std::isdigit(static_cast<unsigned char>(strData[nEnd])))
                ++nEnd;
            if (nEnd == nAt)
                return image;
            anFields.push_back(std::stoi(strData.substr(nAt, nEnd - nAt)));
            nAt = nEnd;
        }
    }
    if (static_cast<int>(anFields.size()) < nFields || nAt >= strData.size())
        return image;
    image.strMagic = strMagic;
    image.nWidth = anFields[0];
    image.nHeight = anFields[1];
    // Just one white-space byte parts the header from the pixels; skipping more would eat pixel
    // bytes that happen to look like white space.
    image.strPixels = strData.substr(nAt + 1);
    return image;
}

CSaneTestBed::CSaneTestBed()
{
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and the string then
    // holds the folder's name.
    std::string strTemplate = (fs::temp_directory_path() / "kv-sane-XXXXXX").string();
    if (::mkdtemp(strTemplate.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_root = strTemplate;
    for (const char* pszFolder : {"system", "user", "runtime", "sane.d", "home", "save", "out", "work"})
        fs::create_directories(m_root / pszFolder);
    fs::permissions(m_root / "user", fs::perms::owner_all);
    fs::permissions(m_root / "runtime", fs::perms::owner_all);
    WriteAll(ConfigFolder() / "dll.conf", "korvel\n");
    WriteAll(m_root / "system" / "QalTwDebug.ini", "[DebugLog]\nMode=7\nSize=4194304\nGeneration=1\nPath=\n");
    const std::vector<std::pair<std::string, std::string>> environment = Environment();
    for (const char* pszName : kSettingNames) {
        const char* pszOld = std::getenv(pszName);
        // The \x01 marks a variable that was not set, which the destructor must unset again rather
        // than set to empty text.
        m_saved.emplace_back(pszName, pszOld != nullptr ? std::string(pszOld) : std::string("\x01"));
    }
    for (const auto& [strName, strValue] : environment) {
        // Only the settings variables change in this process; HOME, LD_LIBRARY_PATH and the rest
        // go to the frontends alone.
        for (const char* pszName : kSettingNames) {
            if (strName == pszName)
                ::setenv(strName.c_str(), strValue.c_str(), 1);
        }
    }
}

CSaneTestBed::~CSaneTestBed()
{
    for (const auto& [strName, strValue] : m_saved) {
        if (strValue == "\x01")
            ::unsetenv(strName.c_str());
        else
            ::setenv(strName.c_str(), strValue.c_str(), 1);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

std::vector<std::pair<std::string, std::string>> CSaneTestBed::Environment() const
{
    // The C locale keeps the frontend's messages in English, which the tests compare word for
    // word; SANE_CONFIG_DIR leads SANE's dll backend to the dll.conf that the constructor wrote.
    std::vector<std::pair<std::string, std::string>> environment{{"KV_SYSTEM_DIR", (m_root / "system").string()},
                                                                 {"KV_USER_DIR", (m_root / "user").string()},
                                                                 {"KV_RUNTIME_DIR", (m_root / "runtime").string()},
                                                                 {"KV_SECRET_SERVICE", "off"},
                                                                 {"SANE_CONFIG_DIR", ConfigFolder().string()},
                                                                 {"LD_LIBRARY_PATH", KV_SANE_BACKEND_DIR},
                                                                 {"HOME", (m_root / "home").string()},
                                                                 {"LC_ALL", "C"}};
#ifdef KV_SANE_PRELOAD
    // The leak checker stays on in the frontend: what the backend leaves behind is reported.
    environment.emplace_back("LD_PRELOAD", KV_SANE_PRELOAD);
    environment.emplace_back("ASAN_OPTIONS", "detect_leaks=1");
#endif
    return environment;
}

std::string CSaneTestBed::LogText() const
{
    return ReadAll(LogPath());
}

void CSaneTestBed::SaveSettings(const std::string& strHost, int nPort, int nMailbox, const std::string& strPassword,
                                const std::vector<std::pair<std::string, std::string>>& scanners) const
{
    CSettings settings(CAppProfile("Verdane", "Korvel 7020K"),
                       CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
    // Loading first keeps the stored values that are not set below, and supplies the user-name
    // format that FormatUserName needs.
    settings.LoadSettings();
    settings.m_strServer = strHost;
    settings.m_nPort = nPort;
    settings.m_nTimeout = m_nTimeoutMs;
    settings.m_nBoxNo = static_cast<std::int16_t>(nMailbox);
    settings.m_strUser = kv::settings::FormatUserName(settings.m_strUserFormat, nMailbox);
    settings.m_strPassword = strPassword;
    settings.m_bSavePasswd = strPassword.empty() ? FALSE : TRUE;
    settings.m_strTempDir = SaveFolder().string();
    for (const auto& [strName, strServer] : scanners)
        settings.AddScanner(strServer, strName);
    settings.SaveSettings();
}

void CSaneTestBed::WriteKorvelConf(const std::string& strText) const
{
    WriteAll(ConfigFolder() / "korvel.conf", strText);
}

CFrontendResult CSaneTestBed::Scanimage(const std::vector<std::string>& astrArgs, const std::string& strInput) const
{
    std::vector<std::string> astrAll;
    // scanimage writes --batch files relative to its working folder: the names are made absolute.
    for (const std::string& strArg : astrArgs) {
        // A prefix test: "--batch=page%d.pnm" loses its first 8 characters and becomes an absolute
        // path ending in out/page%d.pnm, with %d left for scanimage to fill in.
        if (strArg.rfind("--batch=", 0) == 0)
            astrAll.push_back("--batch=" + (OutFolder() / strArg.substr(8)).string());
        else
            astrAll.push_back(strArg);
    }
    return RunFrontend(KV_SCANIMAGE_PATH, astrAll, Environment(), strInput);
}

std::string CSaneTestBed::MakeDocument(const std::string& strCommand) const
{
    const fs::path out = m_root / "work" / "made.tif";
    // Without the removal, a command that fails would hand back the document made before it.
    fs::remove(out);
    const std::string strShell =
        "cd '" + (m_root / "work").string() + "' && OUT='" + out.string() + "' && " + strCommand + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(strShell.c_str()), 0) << strCommand;
    return ReadAll(out);
}

std::vector<CPnmImage> CSaneTestBed::DecodedPages(const std::string& strDocument) const
{
    const fs::path in = m_root / "work" / "decode.tif";
    WriteAll(in, strDocument);
    std::vector<CPnmImage> pages;
    // Pages are counted from 0 and the first non-zero exit ends the list. A page that cannot be
    // decoded therefore looks like the end of the document, which is why callers that rely on the
    // count assert it.
    for (int nPage = 0;; ++nPage) {
        const fs::path out = m_root / "work" / ("decoded-" + std::to_string(nPage) + ".pnm");
        const std::string strCommand = std::string(KV_DECODE_PATH) + " '" + in.string() + "' --page " +
            std::to_string(nPage) + " -o '" + out.string() + "' >/dev/null 2>&1";
        if (std::system(strCommand.c_str()) != 0)
            break;
        pages.push_back(ReadPnm(out));
    }
    return pages;
}

std::vector<std::string> CSaneTestBed::FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    // Subfolders are listed as well as files, and a missing folder throws.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Tests pick entries by position (0, 1, 2 and 5), so the order matters; the last entry has two
// pages, which makes seven pages from six documents.
std::vector<std::pair<std::string, std::string>> MixedDocumentCommands()
{
    const std::string strPage = "convert -size 120x90 xc:white -fill black -draw 'rectangle 10,10 70,40' "
                                "-draw 'circle 90,60 100,75' ";
    return {
        {"fax.tif", strPage + "-monochrome -compress Fax \"$OUT\""},
        {"bilevel.tif", "convert -size 77x33 pattern:checkerboard -monochrome -compress Group4 \"$OUT\""},
        {"grey.tif", "convert -size 100x64 gradient:white-black -colorspace Gray -depth 8 -compress LZW \"$OUT\""},
        {"colour.tif",
         "convert -size 64x48 gradient:orange-navy -alpha off -type TrueColor -depth 8 -compress none "
         "raw.tif && tiffcp -c jpeg -r 16 raw.tif \"$OUT\""},
        {"palette.tif",
         "convert -seed 7 -size 40x30 plasma:fractal -colors 40 -type Palette -depth 8 -compress none "
         "\"$OUT\""},
        {"pages.tif",
         "convert -size 50x40 gradient:gray10-gray90 -colorspace Gray -depth 8 -compress none g.tif && " + strPage +
             "-monochrome -compress Group4 b.tif && tiffcp g.tif b.tif \"$OUT\""},
    };
}

}  // namespace kv::test
