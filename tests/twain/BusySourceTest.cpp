// Triplets that arrive while the source is inside its own work on the UI thread: from the
// UI thread itself they are refused (nobody could wait), reading ones are answered, and from
// another thread they wait until the work has unwound, asking it to end first; asked while the
// import waits for a silent server, that ends the wait.
#include "support/scanner/HostileFtpServer.h"
#include "twain/EntryPoint.h"
#include "ui/dialogs/MailboxWait.h"
#include "ui/toolkit/UiThread.h"

#include "AcquireFixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kv::acqtest {
namespace {

TEST_F(AcquireTest, OnTheUiThreadInsideTheSourcesWorkOnlyReadingTripletsAreAnswered)
{
    Open();
    PutSample("one.tif");
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    TW_UINT16 wClose = 0, wCondition = 0, wCap = 0;
    OnUi([&] {
        const kv::ui::CSourceWork work;
        wClose = Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
        wCondition = Condition();
        TW_CAPABILITY cap{};
        cap.Cap = ICAP_PIXELTYPE;
        wCap = Call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap);
        std::free(cap.hContainer);
    });
    EXPECT_EQ(wClose, TWRC_FAILURE);
    EXPECT_EQ(wCondition, TWCC_SEQERROR);
    EXPECT_EQ(wCap, TWRC_SUCCESS);
    ASSERT_NE(m_app.GetSession(), nullptr) << "the session was not destroyed under its work";
    EXPECT_EQ(State(), DS_STATE_6);
}

TEST_F(AcquireTest, FromAnotherThreadADisableWaitsUntilTheWorkHasUnwound)
{
    Open();
    PutSample("one.tif");
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    std::atomic<bool> bReturned{false};
    TW_UINT16 wDisable = 0;
    std::thread application;
    int nStateDuringWork = 0;
    OnUi([&] {
        const kv::ui::CSourceWork work;
        application = std::thread([&] {
            TW_USERINTERFACE twUI{};
            wDisable = Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI);
            bReturned = true;
        });
        // The work pumps its queue for a while, as an import does: the disable arrives here.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) {
            kv::ui::PumpWaitingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        nStateDuringWork = Session().GetState();
    });
    application.join();
    EXPECT_TRUE(bReturned);
    EXPECT_EQ(nStateDuringWork, DS_STATE_6) << "the disable ran inside the work";
    EXPECT_EQ(wDisable, TWRC_SUCCESS);
    EXPECT_EQ(State(), DS_STATE_4);
    EXPECT_EQ(LogLinesWith("CDataSource::RequestEnd()").size(), 1u);
}

// The scripted window, running the import's client calls as the mailbox window does: on a
// worker thread while the UI thread handles its queue.
class CWaitingWindow final : public CScriptedWindow {
public:
    explicit CWaitingWindow(CDataSource& session) : CScriptedWindow(session), m_session(session) { }
    bool RunImportCall(const std::function<void()>& fnCall, const std::function<bool()>& fnSessionEnds) override
    {
        bool bEnded = false;
        kv::ui::RunMailboxCall(m_session.GetMailboxClient(), fnCall,
                               [&] { return bEnded = bEnded || fnSessionEnds(); });
        return bEnded;
    }

private:
    CDataSource& m_session;
};

// True once the UI thread waits for a mailbox call, within ten seconds.
bool WaitsForMailbox()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!kv::ui::IsWaitingForMailbox() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return kv::ui::IsWaitingForMailbox();
}

// The session's window waits for the server as the mailbox window does.
class AcquireWaitTest : public AcquireTest {
protected:
    void SetUp() override
    {
        SetMainWindowFactory([](CDataSource& session, BOOL) { return std::make_unique<CWaitingWindow>(session); });
    }
    // The session's client talks to the server on nPort, with the usual time-out.
    void UseServer(unsigned short nPort)
    {
        OnUi([&] {
            Session().GetMailboxClient().SetPort(nPort);
            Session().GetMailboxClient().SetTimeout(20000);
        });
    }
    // The application disables the source; its answer and how long it took.
    std::pair<TW_UINT16, double> TimedDisable()
    {
        const auto start = std::chrono::steady_clock::now();
        TW_USERINTERFACE twUI{};
        const TW_UINT16 wDisable = Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI);
        return {wDisable, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
    }
};

TEST_F(AcquireWaitTest, ADisableWhileTheImportWaitsForASilentServerEndsTheWait)
{
    Open();
    PutSample("one.tif");
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    // The document's download sends forty bytes, then nothing.
    kv::test::CHostileFtpServer server({{"--mlsd", "--stall-retr-after", "40"},
                                        "type=file;size=100;modify=20240601073000; one.tif\r\n",
                                        std::string(100, 'x')});
    UseServer(server.Port());
    std::thread user([&] {
        OnUi([&] {
            const kv::ui::CSourceWork work;
            Session().SelectFiles({"one.tif"});
            Session().Scan([](int, int, int, int) { return 0; });
        });
    });
    ASSERT_TRUE(WaitsForMailbox());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past the forty bytes
    ASSERT_TRUE(WaitsForMailbox());

    const auto [wDisable, dSeconds] = TimedDisable();
    user.join();
    EXPECT_EQ(wDisable, TWRC_SUCCESS);
    EXPECT_LT(dSeconds, 3.0) << "the disable waited for the server's time-out";
    EXPECT_EQ(State(), DS_STATE_4);
    EXPECT_TRUE(SaveFolderFiles().empty());
    EXPECT_EQ(MailboxFiles(), std::vector<std::string>{"one.tif"});
    EXPECT_TRUE(m_messageBoxes.Calls().empty()) << "an ended import shows no error";
}

// The removal of a delivered document waits for a server that never answers DELE: a disable
// from the application ends that wait as well. The document counts as not deleted (the end of
// the import names it), and the cancelled wait shows no error of its own.
TEST_F(AcquireWaitTest, ADisableWhileTheRemovalWaitsForASilentServerEndsTheWait)
{
    Open();
    PutSample("one.tif");
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    std::ifstream in(SampleDocument("one.tif"), std::ios::binary);
    const std::string strDocument((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kv::test::CHostileFtpServer server(
        {{"--mlsd", "--dele-reply", ""},
         "type=file;size=" + std::to_string(strDocument.size()) + ";modify=20240601073000; one.tif\r\n",
         strDocument});
    UseServer(server.Port());
    OnUi([&] {
        const kv::ui::CSourceWork work;
        Session().SelectFiles({"one.tif"});
        Session().Scan([](int, int, int, int) { return 0; });
    });
    ASSERT_EQ(State(), DS_STATE_6);
    TW_HANDLE hDib = nullptr;
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_XFERDONE);
    std::free(hDib);
    m_messageBoxes.Clear();

    // The last page's end removes the document; the application disables meanwhile.
    TW_UINT16 wEnd = 0;
    std::thread ending([&] {
        TW_PENDINGXFERS twPending{};
        wEnd = Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending);
    });
    ASSERT_TRUE(WaitsForMailbox());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // DELE sent, no answer

    const auto [wDisable, dSeconds] = TimedDisable();
    ending.join();
    EXPECT_EQ(wEnd, TWRC_SUCCESS);
    EXPECT_EQ(wDisable, TWRC_SUCCESS);
    EXPECT_LT(dSeconds, 3.0) << "the disable waited for the server's time-out";
    EXPECT_EQ(State(), DS_STATE_4);
    EXPECT_TRUE(SaveFolderFiles().empty());
    const std::vector<CMessageBoxRecorder::Call> boxes = m_messageBoxes.Calls();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].strText, "The file could not be deleted.\n\none.tif");
}

}  // namespace
}  // namespace kv::acqtest
