// The failures of the mailbox client and the page import come back to the caller as typed
// errors, and neither shows anything itself; the texts of those errors follow the user's
// language.
#include "import/PageSource.h"
#include "mailbox/FtpClient.h"
#include "platform/MessageBox.h"
#include "platform/inet/WinInetDefs.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "support/scanner/HostileFtpServer.h"
#include "ui/MailboxErrorBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace kv::test {
namespace {

// Provokes failures in CFtpClient and CPageSource with CHostileFtpServer and checks the
// CMailboxError that each leaves behind. The error carries a condition and, for FTP failures, a
// number; MailboxErrorText turns it into text, and ShowMailboxError is the step that puts it in a
// message box. A CMessageBoxRecorder in the fixture collects the boxes, which shows that the
// client and the import raise none themselves. A further test switches the locale to Japanese and
// checks the shown texts, and the last one checks FillText, which puts values into text templates.
constexpr const char* kSecret = "1234";

// Builds one MLSD line: facts ended by semicolons, a space, then the name. Listing("b.tif", 100)
// gives "type=file;size=100;modify=20240601073000; b.tif". The size is only what the listing
// claims, so a case can serve a document of another length.
std::string Listing(const std::string& strName, std::size_t nSize)
{
    return "type=file;size=" + std::to_string(nSize) + ";modify=20240601073000; " + strName + "\r\n";
}

class MailboxErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX inside the string it is given, so it needs a writable
        // buffer, and the folder's name is known only after the call.
        std::string strTemplate = (std::filesystem::temp_directory_path() / "kv-errors-XXXXXX").string();
        ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
        m_folder = strTemplate;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path m_folder;
    // Records the message boxes raised while the fixture lives, so a test can count and read them.
    CMessageBoxRecorder m_messages;
};

// What the caller does, and where it finds the error.
enum class EStep { Connect, List, Length, Open, Import };

TEST_F(MailboxErrors, EveryFailureIsHandedBackTypedAndNothingIsShown)
{
    struct Case {
        const char* pszName;
        // Holds the server's switches, the listing it sends and the document it serves, in that
        // order.
        CHostileOptions server;
        EStep step;
        EMailboxCondition condition;
        DWORD dwError;        // checked when not 0
        std::string strText;  // the text the caller would show, in English
        // Set by the last case alone; the others take the default.
        bool bSaveFolderIsAFile = false;
    };
    const std::string strDoc = "doc.tif";
    // Several cases differ in one detail. "Download longer than listed" announces 100 bytes and
    // sends 5000, while "not a TIFF" sends exactly the 100 announced, so only the content is
    // wrong. "Save folder is a file" serves that same content but expects LocalFile, so the folder
    // problem has to be reported ahead of the bad content. An empty document counts as not found,
    // like one missing from the listing.
    const std::vector<Case> cases = {
        {"refused login",
         {{"--pass-reply", "530 Login incorrect.\r\n"}, "", ""},
         EStep::Connect,
         EMailboxCondition::Internet,
         ERROR_INTERNET_INCORRECT_PASSWORD,
         "The server did not accept the user name or password."},
        {"refused login while listing",
         {{"--pass-reply", "530 Login incorrect.\r\n"}, "", ""},
         EStep::List,
         EMailboxCondition::Internet,
         ERROR_INTERNET_INCORRECT_PASSWORD,
         "The server did not accept the user name or password."},
        {"listing cut",
         {{"--mlsd", "--cut-after", "10"}, Listing(strDoc, 100) + Listing("b.tif", 100), ""},
         EStep::List,
         EMailboxCondition::Internet,
         ERROR_INTERNET_CONNECTION_RESET,
         "Connection to Server was cut."},
        {"document not listed",
         {{"--mlsd"}, Listing("other.tif", 100), ""},
         EStep::Length,
         EMailboxCondition::FileNotFound,
         0,
         "The file could not be found."},
        {"empty document",
         {{"--mlsd"}, Listing(strDoc, 0), ""},
         EStep::Import,
         EMailboxCondition::FileNotFound,
         0,
         "The file could not be found."},
        {"download refused",
         {{"--mlsd", "--retr-reply", "550 Not now.\r\n"}, Listing(strDoc, 100), ""},
         EStep::Open,
         EMailboxCondition::OpenFailed,
         ERROR_INTERNET_EXTENDED_ERROR,
         "550 Not now."},
        {"download cut",
         {{"--mlsd", "--cut-after", "50"}, Listing(strDoc, 5000), std::string(5000, 'd')},
         EStep::Import,
         EMailboxCondition::Internet,
         ERROR_INTERNET_CONNECTION_RESET,
         "Connection to Server was cut."},
        {"download longer than listed",
         {{"--mlsd"}, Listing(strDoc, 100), std::string(5000, 'd')},
         EStep::Import,
         EMailboxCondition::DocumentUnusable,
         0,
         "Unable to get files."},
        {"not a TIFF",
         {{"--mlsd"}, Listing(strDoc, 100), std::string(100, 'x')},
         EStep::Import,
         EMailboxCondition::DocumentUnusable,
         0,
         "Unable to get files."},
        {"save folder is a file",
         {{"--mlsd"}, Listing(strDoc, 100), std::string(100, 'x')},
         EStep::Import,
         EMailboxCondition::LocalFile,
         0,
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CHostileFtpServer server(c.server);
        CFtpClient client;
        client.SetServer("127.0.0.1");
        client.SetPort(server.Port());
        client.SetUserName("001");
        client.SetPassword(kSecret);
        // Limits the waits to two seconds, so a case in which the server goes silent cannot hold
        // up the test.
        client.SetTimeout(2000);
        client.SetCurrentFileName(strDoc);
        CPageSource source;
        // Points at the client's error before the step runs and is read after it. The import case
        // moves it to the page source, which keeps an error of its own.
        const CMailboxError* pError = &client.LastError();
        switch (c.step) {
        case EStep::Connect: EXPECT_FALSE(client.Connect(nullptr, 0)); break;
        case EStep::List:
            EXPECT_FALSE(client.FindFirst());
            // The FALSE from FindFirst does not say why there is no entry; this tells a failed
            // listing apart.
            EXPECT_TRUE(client.LastListingFailed());
            client.FindEnd();
            break;
        // Failure comes back as length 0, so the reason has to be read from LastError.
        case EStep::Length: EXPECT_EQ(client.GetFileLength(), 0u); break;
        case EStep::Open:
            // The length has to succeed first. That way the refusal is known to come from the
            // download and not from looking up the document.
            ASSERT_NE(client.GetFileLength(), 0u);
            EXPECT_FALSE(client.OpenFile());
            client.CloseFile();
            break;
        case EStep::Import: {
            std::filesystem::path folder = m_folder;
            if (c.bSaveFolderIsAFile) {
                // A plain file where the folder should be makes creating the folder fail for every
                // user, even root, which removing write permission would not.
                folder = m_folder / "plain-file";
                std::FILE* pFile = std::fopen(folder.c_str(), "w");
                ASSERT_NE(pFile, nullptr);
                std::fclose(pFile);
            }
            EXPECT_FALSE(source.OpenCurrentFile(client, folder.string()));
            pError = &source.LastError();
            break;
        }
        }
        EXPECT_EQ(pError->m_condition, c.condition);
        // Conditions that do not stem from an FTP error have 0 in the table, and their number is
        // left unchecked.
        if (c.dwError != 0) {
            EXPECT_EQ(pError->m_dwError, c.dwError);
        }
        // The table gives no wording for this case, so the check is only that there is some text
        // to show.
        if (c.bSaveFolderIsAFile)
            EXPECT_FALSE(kv::mailbox::MailboxErrorText(*pError).empty());
        else
            EXPECT_EQ(kv::mailbox::MailboxErrorText(*pError), c.strText);
        EXPECT_TRUE(m_messages.Calls().empty());
        // Whatever the step was, a failure must not leave the client connected.
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST_F(MailboxErrors, ACallThatSucceedsLeavesNoError)
{
    CHostileFtpServer server({{"--mlsd"}, Listing("doc.tif", 100), ""});
    CFtpClient client;
    client.SetServer("127.0.0.1");
    client.SetPort(server.Port());
    client.SetUserName("001");
    client.SetPassword(kSecret);
    client.SetCurrentFileName("gone.tif");
    // The listing holds doc.tif only, so asking for gone.tif fails and leaves an error for the
    // next call to clear.
    EXPECT_EQ(client.GetFileLength(), 0u);
    EXPECT_TRUE(client.LastError());
    // With a null name and port 0 the client uses the server and port given to the setters above.
    EXPECT_TRUE(client.Connect(nullptr, 0));
    EXPECT_FALSE(client.LastError());
}

// The locale alone chooses the language, as for a user who runs in Japanese.
class CJapaneseLocale {
public:
    // LC_ALL outranks LANG and the other LC_ variables, so setting it is enough. The language
    // override is cleared because it would otherwise take the choice away from the locale.
    CJapaneseLocale()
    {
        // Copies the value, since the pointer from getenv may not survive the setenv below. The
        // optional stays empty when the variable was not set at all.
        if (const char* psz = std::getenv("LC_ALL"))
            m_strPrevious = psz;
        ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
        kv::res::SetLanguageOverride(std::nullopt);
    }
    // A variable that was unset before is removed again, which is not the same as setting it to an
    // empty string.
    ~CJapaneseLocale()
    {
        if (m_strPrevious)
            ::setenv("LC_ALL", m_strPrevious->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }

private:
    std::optional<std::string> m_strPrevious;
};

// A certificate refused by the FTP layer, with the fingerprints it names (English texts).
CInternetException RefusedCertificate(DWORD dwError, const std::string& strSeen, const std::string& strPinned)
{
    // The English sentence is there to be left out: the expected Japanese texts have to come from
    // the error number and the two fingerprints.
    CInternetException e(dwError, "The server's certificate is not the one expected.");
    e.m_strFingerprint = strSeen;
    e.m_strPinned = strPinned;
    return e;
}
constexpr const char* kSeen = "AA:BB";
constexpr const char* kPinned = "CC:DD";

TEST_F(MailboxErrors, AJapaneseUserReadsTheFtpErrorsInJapanese)
{
    // Stands before the client and the table, so the errors are both made and shown under the
    // Japanese locale until the test ends.
    CJapaneseLocale japanese;
    CHostileFtpServer server({{"--pass-reply", "530 Login incorrect.\r\n"}, "", ""});
    CFtpClient client;
    client.SetServer("127.0.0.1");
    client.SetPort(server.Port());
    client.SetUserName("001");
    client.SetPassword(kSecret);
    // The first row of the table uses the error from this real refused login, so there is no point
    // in going on without it.
    ASSERT_FALSE(client.Connect(nullptr, 0));

    struct Case {
        const char* pszName;
        CMailboxError error;
        const char* pszShown;
    };
    // Shows which parts are translated. A known number gets its Japanese sentence, an unknown one
    // such as 12345 a general text containing the number, and the server's own "550 Denied." stays
    // as sent. Where the English sentence is followed by the library's reason, the sentence is
    // replaced and the rest, " (certificate verify failed) on the data connection", is kept. For a
    // changed certificate the pinned CC:DD comes first and the one just seen, AA:BB, second.
    const std::vector<Case> cases = {
        {"refused login", client.LastError(), "ユーザー名またはパスワードが正しくありません。"},
        {"no answer in time", kv::mailbox::InternetError(ERROR_INTERNET_TIMEOUT, ""),
         "サーバーが時間内に応答しませんでした。"},
        {"connection reset", kv::mailbox::InternetError(ERROR_INTERNET_CONNECTION_RESET, "reset"),
         "サーバーとの接続が切断されました。"},
        {"unknown number", kv::mailbox::InternetError(12345, ""), "FTP エラー : 12345。"},
        {"download not started", kv::mailbox::OpenFailedError(99999, ""), "エラー : FindIn()。"},
        {"the server's own words", kv::mailbox::InternetError(ERROR_INTERNET_EXTENDED_ERROR, "550 Denied."),
         "550 Denied."},
        {"handshake failed", kv::mailbox::InternetError(ERROR_INTERNET_SECURITY_CHANNEL_ERROR, ""),
         "サーバーとの安全な接続を確立できませんでした。"},
        {"handshake failed, with the library's reason",
         kv::mailbox::InternetError(ERROR_INTERNET_SECURITY_CHANNEL_ERROR,
                                    InternetErrorText(ERROR_INTERNET_SECURITY_CHANNEL_ERROR) +
                                        " (certificate verify failed) on the data connection"),
         "サーバーとの安全な接続を確立できませんでした。 (certificate verify failed) on the data connection"},
        {"TLS required but not offered", kv::mailbox::InternetError(ERROR_FTP_TLS_NOT_OFFERED, ""),
         "サーバーは安全な接続に対応していません。"},
        {"certificate not trusted", CFtpClient::FtpError(RefusedCertificate(ERROR_INTERNET_INVALID_CA, kSeen, "")),
         "スキャナーの証明書が信頼されていないため、ログインを中止しました。\nSHA-256 AA:BB\n\n"
         "ソースのウィンドウを表示したログインで信頼するか、この指紋をスキャナーのピンとして指定してください。"},
        {"certificate changed",
         CFtpClient::FtpError(RefusedCertificate(ERROR_INTERNET_SEC_INVALID_CERT, kSeen, kPinned)),
         "スキャナーの証明書が変更されているため、ログインを中止しました。\n信頼済み: SHA-256 CC:DD\n"
         "今回の証明書: SHA-256 "
         "AA:BB\n\nスキャナーの証明書を新しくした場合は、スキャナーの一覧から削除して登録し直してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Empties the record, so the count of one below belongs to this case.
        m_messages.Clear();
        kv::ui::ShowMailboxError(c.error);
        ASSERT_EQ(m_messages.Calls().size(), 1u);
        EXPECT_EQ(m_messages.Calls()[0].strText, c.pszShown);
        EXPECT_EQ(m_messages.Calls()[0].strCaption, kv::res::LoadResString(IDS_APP_NAME));
        // The mask keeps only the icon bits, so the choice of buttons does not affect the check.
        EXPECT_EQ(m_messages.Calls()[0].uType & MB_ICONMASK, MB_ICONSTOP);
    }
}

TEST(StringFiller, FieldsTakeTheirValuesAsTheyAreAndNothingIsReadAsAFormat)
{
    struct Case {
        const char* pszFormat;
        std::vector<std::string> values;
        const char* pszFilled;
    };
    // %s and %d take the next value in order, %1 and %2 pick one by position, and %% gives a
    // single percent sign. A field without a value stays as written: with one value, "%s and %d
    // and %3" fills %s only. Inserted values are not searched again, so the %s inside "a%n%s.tif"
    // remains and the "2" goes to the first %d.
    const std::vector<Case> cases = {
        {"Failed to connect to %s.", {"10.0.0.5"}, "Failed to connect to 10.0.0.5."},
        {"Importing %s. . . (%d/%d pages)", {"a%n%s.tif", "2", "3"}, "Importing a%n%s.tif. . . (2/3 pages)"},
        {"Please enter an integer between %1 and %2.", {"1", "999"}, "Please enter an integer between 1 and 999."},
        {"%2 before %1", {"one", "two"}, "two before one"},
        {"100%% of %s", {"it"}, "100% of it"},
        {"missing %s and %d and %3", {"one"}, "missing one and %d and %3"},
        {"%x %n %", {"unused"}, "%x %n %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::res::FillText(c.pszFormat, c.values), c.pszFilled) << c.pszFormat;
}

}  // namespace
}  // namespace kv::test
