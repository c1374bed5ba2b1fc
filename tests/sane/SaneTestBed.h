// The world of one SANE test: private folders for the source's settings, SANE's configuration
// folder (whose dll.conf names korvel alone), a home without SANE password files, a save folder
// for the staged copies; sample documents made by ImageMagick and libtiff; and the pages that
// kv-decode gives for them, to compare with what a frontend wrote.
#pragma once

#include "FrontendProcess.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

struct CPnmImage {
    std::string strMagic;
    int nWidth = 0;
    int nHeight = 0;
    std::string strPixels;
    bool operator==(const CPnmImage&) const = default;
};

// The image of a PNM file (P4, P5 or P6; comments allowed); empty magic when it is none.
CPnmImage ReadPnm(const std::filesystem::path& path);

class CSaneTestBed {
public:
    CSaneTestBed();
    ~CSaneTestBed();
    CSaneTestBed(const CSaneTestBed&) = delete;
    CSaneTestBed& operator=(const CSaneTestBed&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path SaveFolder() const { return m_root / "save"; }
    std::filesystem::path OutFolder() const { return m_root / "out"; }
    std::filesystem::path ConfigFolder() const { return m_root / "sane.d"; }
    std::filesystem::path LogPath() const { return m_root / "system" / "QalTwDS.log"; }
    std::string LogText() const;

    // The user's settings as the TWAIN source keeps them: the save folder, the machine-wide
    // port; with a password, the saved login of host and mailbox.
    void SaveSettings(const std::string& strHost, int nPort, int nMailbox, const std::string& strPassword,
                      const std::vector<std::pair<std::string, std::string>>& scanners = {}) const;
    void WriteKorvelConf(const std::string& strText) const;
    // The machine-wide time-out that SaveSettings writes (milliseconds).
    void SetTimeout(int nTimeoutMs) { m_nTimeoutMs = nTimeoutMs; }

    // Runs scanimage (in the out folder) with the test's settings.
    CFrontendResult Scanimage(const std::vector<std::string>& astrArgs, const std::string& strInput = "") const;
    std::vector<std::pair<std::string, std::string>> Environment() const;

    // A document made by a shell command that writes $OUT; answers its bytes.
    std::string MakeDocument(const std::string& strCommand) const;
    // The pages of a document as kv-decode writes them.
    std::vector<CPnmImage> DecodedPages(const std::string& strDocument) const;
    // Files in a folder, sorted.
    static std::vector<std::string> FilesIn(const std::filesystem::path& folder);

private:
    std::filesystem::path m_root;
    int m_nTimeoutMs = 20000;
    std::vector<std::pair<std::string, std::string>> m_saved;  // the test process's settings before
};

// Names and makers of the mixed mailbox: fax, bilevel, grey, JPEG colour, palette and a
// multi-page document.
std::vector<std::pair<std::string, std::string>> MixedDocumentCommands();

}  // namespace kv::test
