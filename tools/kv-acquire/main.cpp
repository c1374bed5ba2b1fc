// kv-acquire: a TWAIN application that acquires every page of a scanner mailbox through the
// Korvel data source and writes each page as a PNG file.
//
//   kv-acquire [--server HOST] [--port P] [--mailbox N] [--password-file FILE]
//              [--tls off|auto|required] [--pin SHA256]
//              [--xfer native|memory|file] [--ui] [--keep] [--dsm LIB] [--ds SOURCE] -o DIR
//
// The login is recorded as the user's saved settings (as a user who ticked "Save Password"
// would), so the source opens the mailbox without its login dialogs. --tls and --pin are
// recorded as the scanner's Security and trusted certificate (the scanner is registered under
// its server's name when it is not yet); the tool never asks whether to trust a certificate,
// so without a pin only one that verifies against the system's trust store is accepted. With
// TLS the fingerprint of the certificate seen goes to standard error as
// "certificate SHA-256 AB:CD:...". --keep leaves the documents in the mailbox.
#include "mailbox/ConnectionSettings.h"
#include "mailbox/FtpClient.h"
#include "settings/Settings.h"
#include "settings/UserFormat.h"
#include "tools/common/PasswordInput.h"

#include "Acquirer.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: kv-acquire [--server HOST] [--port P] [--mailbox N] [--password-file FILE]\n"
                 "                  [--tls off|auto|required] [--pin SHA256]\n"
                 "                  [--xfer native|memory|file] [--ui] [--keep] [--dsm LIB] [--ds SOURCE] -o DIR\n");
    return 2;
}

std::optional<int> ParseInt(const std::string& strText)
{
    int n = 0;
    const auto [pEnd, ec] = std::from_chars(strText.data(), strText.data() + strText.size(), n);
    if (ec != std::errc() || pEnd != strText.data() + strText.size())
        return std::nullopt;
    return n;
}

std::optional<EScannerSecurity> ParseSecurity(const std::string& strText)
{
    if (strText == "off")
        return EScannerSecurity::Off;
    if (strText == "auto")
        return EScannerSecurity::WhenOffered;
    if (strText == "required")
        return EScannerSecurity::Required;
    return std::nullopt;
}

// Records the scanner's Security and pin as given, registering the server when needed.
void RecordScannerSecurity(CSettings& settings, std::optional<EScannerSecurity> eSecurity,
                           const std::optional<std::string>& strPin)
{
    if (!eSecurity && !strPin)
        return;
    int nIndex = settings.FindScannerByServer(settings.m_strServer);
    if (nIndex < 0) {
        settings.AddScanner(settings.m_strServer, settings.m_strServer);
        nIndex = settings.GetScannerCount() - 1;
    }
    if (eSecurity)
        settings.SetScannerSecurity(nIndex, *eSecurity);
    if (strPin)
        settings.SetScannerPin(nIndex, *strPin);
    settings.m_nCurrentScanner = static_cast<std::int16_t>(nIndex);
}

CSettings OpenSettings()
{
    return CSettings(CAppProfile("Verdane", "Korvel 7020K"),
                     CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
}

}  // namespace

int main(int argc, char** argv)
{
    kvacquire::CAcquireOptions options;
    std::optional<std::string> strServer;
    kvtools::CPasswordOptions passwordOptions;
    std::optional<int> nPort, nMailbox;
    std::optional<EScannerSecurity> eSecurity;
    std::optional<std::string> strPin;
    bool bKeep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        auto next = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        std::optional<std::string> strValue;
        if (strArg == "--ui")
            options.bShowUI = true;
        else if (strArg == "--keep")
            bKeep = true;
        else if (!(strValue = next()))
            return Usage();
        else if (strArg == "--server")
            strServer = strValue;
        else if (strArg == "--password")
            passwordOptions.strArgument = strValue;
        else if (strArg == "--password-file")
            passwordOptions.strFile = strValue;
        else if (strArg == "--port" && (nPort = ParseInt(*strValue)) && *nPort > 0 && *nPort < 65536) {
        } else if (strArg == "--mailbox" && (nMailbox = ParseInt(*strValue)) && *nMailbox >= 0 && *nMailbox < 32768) {
        } else if (strArg == "--tls" && (eSecurity = ParseSecurity(*strValue))) {
        } else if (strArg == "--pin" && !(strPin = kv::inet::NormalFingerprint(*strValue))->empty()) {
        } else if (strArg == "--xfer" && (*strValue == "native" || *strValue == "memory" || *strValue == "file"))
            options.strXfer = *strValue;
        else if (strArg == "--dsm")
            options.strDsm = *strValue;
        else if (strArg == "--ds")
            options.strSource = *strValue;
        else if (strArg == "-o")
            options.strOutDir = *strValue;
        else
            return Usage();
    }
    if (options.strOutDir.empty())
        return Usage();
    std::error_code ec;
    std::filesystem::create_directories(options.strOutDir, ec);
    if (ec) {
        std::fprintf(stderr, "kv-acquire: cannot make %s: %s\n", options.strOutDir.c_str(), ec.message().c_str());
        return 1;
    }

    // The login as saved settings, and the Delete option, before the source reads them.
    {
        CSettings settings = OpenSettings();
        settings.LoadSettings();
        if (strServer)
            settings.m_strServer = *strServer;
        if (nPort)
            settings.m_nPort = *nPort;
        if (nMailbox)
            settings.m_nBoxNo = static_cast<std::int16_t>(*nMailbox);
        if ((eSecurity || strPin) && settings.m_strServer.empty()) {
            std::fprintf(stderr, "kv-acquire: --tls and --pin need a server\n");
            return 2;
        }
        RecordScannerSecurity(settings, eSecurity, strPin);
        // Asked on the terminal only when no password is saved for the mailbox.
        const kvtools::CPasswordResult password =
            kvtools::ReadPassword("kv-acquire", passwordOptions, settings.m_strPassword.empty());
        if (!password.strError.empty()) {
            std::fprintf(stderr, "kv-acquire: %s\n", password.strError.c_str());
            return 2;
        }
        if (password.strPassword)
            settings.m_strPassword = *password.strPassword;
        settings.m_strUser = kv::settings::FormatUserName(settings.m_strUserFormat, settings.m_nBoxNo);
        settings.m_bSavePasswd = TRUE;
        if (settings.m_strTempDir.empty())
            settings.m_strTempDir = std::filesystem::temp_directory_path().string();
        settings.SaveSettings();
        settings.Store().SetRegKeyValueInt("Config", "Delete", bKeep ? 0 : 1, FALSE);

        // The documents waiting, for the summary, and those still there after the run; only
        // a known server is asked (without one the source starts with its scanner list).
        if (!settings.m_strServer.empty()) {
            options.fnListMailbox = [settings,
                                     strShown = std::string()]() mutable -> std::optional<std::vector<std::string>> {
                std::vector<std::string> astrNames;
                CFtpClient client;
                kv::mailbox::ApplyConnectionSettings(settings, client);
                if (client.FindFirst()) {
                    BOOL bMore = TRUE;
                    while (bMore) {
                        bMore = client.FindStep();
                        if (!client.IsDirectory())
                            astrNames.push_back(client.GetFileName());
                    }
                } else if (const CMailboxError& error = client.LastError()) {
                    std::fprintf(stderr, "kv-acquire: %s\n", kv::mailbox::MailboxErrorText(error).c_str());
                }
                client.FindEnd();
                // The certificate seen, once (and again should another one appear).
                if (const std::string strSeen = client.PeerFingerprint(); !strSeen.empty() && strSeen != strShown) {
                    std::fprintf(stderr, "certificate SHA-256 %s\n", strSeen.c_str());
                    strShown = strSeen;
                }
                if (client.LastListingFailed())
                    return std::nullopt;
                return astrNames;
            };
            const auto astrWaiting = options.fnListMailbox();
            options.bListingFailed = !astrWaiting;
            options.astrDocuments = astrWaiting.value_or(std::vector<std::string>{});
        }
        options.bDelete = !bKeep;
    }
    return kvacquire::Acquire(options);
}
