// Triplets that arrive while the source is inside its own work on the UI thread: from the
// UI thread itself they are refused (nobody could wait), reading ones are answered, and from
// another thread they wait until the work has unwound, asking it to end first.
#include "twain/EntryPoint.h"
#include "ui/toolkit/UiThread.h"

#include "AcquireFixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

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

}  // namespace
}  // namespace kv::acqtest
