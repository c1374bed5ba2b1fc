// kv-mailbox: lists, measures, downloads and removes the documents of a scanner mailbox (or of
// any FTP account) through the data source's own mailbox client.
//
//   kv-mailbox --server HOST [--port P] --user USER [--password-file FILE] [--timeout MS]
//              [--tls off|auto|required] [--pin SHA256] COMMAND
//   COMMAND: list | length NAME | get NAME DEST | rm NAME
//
// With TLS the fingerprint of the server's certificate goes to standard error as
// "certificate SHA-256 AB:CD:...". Without --pin, only a certificate that verifies against the
// system's trust store and the server's name is accepted.
#include "mailbox/FtpClient.h"
#include "tools/common/PasswordInput.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Set when a failure of the client has been told.
std::atomic<bool> g_bFailureShown{false};

// The client's failure, if it has one, goes to standard error and marks the run as failed.
void TellFailure(const CMailboxClient& client)
{
    if (const CMailboxError& error = client.LastError()) {
        std::fprintf(stderr, "%s\n", kv::mailbox::MailboxErrorText(error).c_str());
        g_bFailureShown = true;
    }
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: kv-mailbox --server HOST [--port P] --user USER [--password-file FILE] [--timeout MS]\n"
                 "                  [--tls off|auto|required] [--pin SHA256] COMMAND\n"
                 "commands: list | length NAME | get NAME DEST | rm NAME\n");
    return kExitUsage;
}

// Accepts text only when the whole of it is a decimal number that fits T. from_chars skips no
// blanks and takes no plus sign, so " 21", "+21" and "21x" all give nullopt, and so does "65536"
// for a 16-bit WORD.
template <typename T>
std::optional<T> ParseNumber(const std::string& strText)
{
    T nValue{};
    const auto [pEnd, ec] = std::from_chars(strText.data(), strText.data() + strText.size(), nValue);
    if (ec != std::errc() || pEnd != strText.data() + strText.size())
        return std::nullopt;
    return nValue;
}

// Prints name, time and size separated by tabs, with a fourth column only for directories. When
// FindFirst answers false but the client holds no error, nothing is printed and the result is 0:
// an empty mailbox is not a failure.
int List(CFtpClient& client)
{
    if (client.FindFirst()) {
        BOOL bMore = TRUE;
        while (bMore) {
            // The answer only tells whether a further entry follows, so the current one is printed
            // even on FALSE; leaving the loop at once would lose the last entry.
            bMore = client.FindStep();
            const std::string strLine = client.GetFileName() + "\t" + client.GetFileTimeText() + "\t" +
                client.GetFileSizeText() + (client.IsDirectory() ? "\t<DIR>" : "");
            std::printf("%s\n", strLine.c_str());
        }
    } else {
        TellFailure(client);
    }
    client.FindEnd();
    return g_bFailureShown ? kExitFailed : 0;
}

// The name must be set first, because GetFileLength takes no argument and asks about the current
// file. A length of 0 ends in kExitFailed whether or not the client has an error to tell.
int Length(CFtpClient& client, const std::string& strName)
{
    client.SetCurrentFileName(strName);
    const DWORD dwLength = client.GetFileLength();
    if (dwLength == 0) {
        TellFailure(client);
        return kExitFailed;
    }
    std::printf("%u\n", static_cast<unsigned>(dwLength));
    return 0;
}

// Copies the remote file in blocks of up to 32768 bytes. The destination is opened last, after the
// length query and OpenFile have succeeded, so a wrong name or a refused download leaves an
// existing local file untouched. From then on the old content is gone, and a failure deletes the
// file.
int Get(CFtpClient& client, const std::string& strName, const std::string& strDestination)
{
    client.SetCurrentFileName(strName);
    if (client.GetFileLength() == 0) {
        TellFailure(client);
        return kExitFailed;
    }
    if (!client.OpenFile()) {
        TellFailure(client);
        client.CloseFile();
        return kExitFailed;
    }
    std::FILE* pOut = std::fopen(strDestination.c_str(), "wb");
    if (pOut == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", strDestination.c_str(), std::strerror(errno));
        client.CloseFile();
        return kExitFailed;
    }
    std::vector<char> buffer(32768);
    bool bOk = true;
    for (;;) {
        DWORD dwRead = 0;
        if (!client.Read(buffer.data(), static_cast<DWORD>(buffer.size()), &dwRead)) {
            TellFailure(client);
            bOk = false;
            break;
        }
        // A successful Read of 0 bytes marks the end of the file; failures come through the return
        // value instead.
        if (dwRead == 0)
            break;
        if (std::fwrite(buffer.data(), 1, dwRead, pOut) != dwRead) {
            std::fprintf(stderr, "cannot write %s: %s\n", strDestination.c_str(), std::strerror(errno));
            bOk = false;
            break;
        }
    }
    client.CloseFile();
    // stdio may still hold buffered data, so a full disk can show up here although every fwrite
    // succeeded.
    if (std::fclose(pOut) != 0)
        bOk = false;
    // Removes the partial file, so that it cannot be taken for a complete download.
    if (!bOk)
        std::remove(strDestination.c_str());
    return bOk ? 0 : kExitFailed;
}

int Remove(CFtpClient& client, const std::string& strName)
{
    if (client.Remove(strName))
        return 0;
    TellFailure(client);
    // The client can answer false without holding an error; this line then keeps the failure from
    // passing silently.
    if (!g_bFailureShown)
        std::fprintf(stderr, "The server did not remove %s.\n", strName.c_str());
    return kExitFailed;
}

// Needs at least one word in command, which main checks. A known command with the wrong number of
// words matches no line and ends in the usage text, before the client is asked for anything.
int RunCommand(CFtpClient& client, const std::vector<std::string>& command)
{
    const std::string& strCommand = command[0];
    if (strCommand == "list" && command.size() == 1)
        return List(client);
    if (strCommand == "length" && command.size() == 2)
        return Length(client, command[1]);
    if (strCommand == "get" && command.size() == 3)
        return Get(client, command[1], command[2]);
    if (strCommand == "rm" && command.size() == 2)
        return Remove(client, command[1]);
    return Usage();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string strServer, strUser;
    kvtools::CPasswordOptions passwordOptions;
    std::optional<WORD> nPort;
    std::optional<DWORD> dwTimeout;
    std::vector<std::string> command;
    kv::inet::CFtpSecurityOptions security;
    // Words that do not begin with "--" are collected in order as the command, so options may
    // stand before, between or after them. An option that lacks its value fails its bHasValue test
    // and reaches the "--" branch near the end, which answers with the usage text.
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        const bool bHasValue = i + 1 < argc;
        if (strArg == "--server" && bHasValue)
            strServer = argv[++i];
        else if (strArg == "--user" && bHasValue)
            strUser = argv[++i];
        else if (strArg == "--password" && bHasValue)
            passwordOptions.strArgument = argv[++i];
        else if (strArg == "--password-file" && bHasValue)
            passwordOptions.strFile = argv[++i];
        else if (strArg == "--port" && bHasValue) {
            nPort = ParseNumber<WORD>(argv[++i]);
            if (!nPort || *nPort == 0)
                return Usage();
        } else if (strArg == "--timeout" && bHasValue) {
            dwTimeout = ParseNumber<DWORD>(argv[++i]);
            if (!dwTimeout)
                return Usage();
        } else if (strArg == "--tls" && bHasValue) {
            const std::string strMode = argv[++i];
            if (strMode == "off")
                security.m_eMode = kv::inet::EFtpSecurity::Off;
            else if (strMode == "auto")
                security.m_eMode = kv::inet::EFtpSecurity::WhenOffered;
            else if (strMode == "required")
                security.m_eMode = kv::inet::EFtpSecurity::Required;
            else
                return Usage();
        } else if (strArg == "--pin" && bHasValue) {
            security.m_strPin = argv[++i];
            // An empty normal form means the text is no usable fingerprint. Stopping here keeps a
            // mistyped pin from reaching the client.
            if (kv::inet::NormalFingerprint(security.m_strPin).empty())
                return Usage();
        } else if (strArg.rfind("--", 0) == 0)
            return Usage();
        else
            command.push_back(strArg);
    }
    if (strServer.empty() || strUser.empty() || command.empty())
        return Usage();

    CFtpClient client;
    client.SetServer(strServer);
    client.SetUserName(strUser);
    const kvtools::CPasswordResult password = kvtools::ReadPassword("kv-mailbox", passwordOptions, true);
    if (!password.strError.empty()) {
        std::fprintf(stderr, "kv-mailbox: %s\n", password.strError.c_str());
        return Usage();
    }
    // With no password given, an empty one is set.
    client.SetPassword(password.strPassword.value_or(""));
    // Port and timeout are passed on only when given, so that the client otherwise keeps its own
    // defaults.
    if (nPort)
        client.SetPort(*nPort);
    if (dwTimeout)
        client.SetTimeout(*dwTimeout);
    client.SetFtpSecurity(security);

    const int nResult = RunCommand(client, command);
    // Asked for after the command, and whatever its result, since the setters above only prepare
    // the client. It goes to standard error to keep the output of list and length free for other
    // programs.
    const std::string strFingerprint = client.PeerFingerprint();
    if (!strFingerprint.empty())
        std::fprintf(stderr, "certificate SHA-256 %s\n", strFingerprint.c_str());
    return nResult;
}
