// The test DSM's own side of the protocol: application Ids and source notifications.
#include "tests/support/twainhost/TwainHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using kv::twainhost::CTwainApp;
using kv::twainhost::CTwainTestEnvironment;

// Exercises the test DSM through one or two application objects and, for notifications, through
// its raw entry point. Each test creates the environment before the applications, so it outlives
// them, then opens the DSM and checks return codes along with the condition code that explains a
// failure. The order of calls is itself under test: a DSM opens once per application and closes
// only after its source.
TEST(TestDsm, AssignsDistinctApplicationIds)
{
    CTwainTestEnvironment env;
    CTwainApp first("First");
    CTwainApp second("Second");
    ASSERT_EQ(first.OpenDSM(), TWRC_SUCCESS);
    ASSERT_EQ(second.OpenDSM(), TWRC_SUCCESS);
    // TWAIN structures are packed, and a reference cannot bind to a packed field. The unary plus
    // hands the macro a copy of the value.
    EXPECT_NE(+first.Identity().Id, 0u);
    EXPECT_NE(+first.Identity().Id, +second.Identity().Id);
    EXPECT_EQ(first.OpenDSM(), TWRC_FAILURE);  // already open
    EXPECT_EQ(first.DsmCondition(), TWCC_SEQERROR);
}

TEST(TestDsm, CloseDsmWaitsForTheSourceToClose)
{
    CTwainTestEnvironment env;
    CTwainApp app;
    ASSERT_EQ(app.OpenDSM(), TWRC_SUCCESS);
    ASSERT_EQ(app.OpenDS(), TWRC_SUCCESS);
    // The refused close must leave the session usable, as the two closes below succeed.
    EXPECT_EQ(app.CloseDSM(), TWRC_FAILURE);
    EXPECT_EQ(app.DsmCondition(), TWCC_SEQERROR);
    EXPECT_EQ(app.CloseDS(), TWRC_SUCCESS);
    EXPECT_EQ(app.CloseDSM(), TWRC_SUCCESS);
}

TEST(TestDsm, UnknownSourceNameIsNoDataSource)
{
    CTwainTestEnvironment env;
    CTwainApp app;
    ASSERT_EQ(app.OpenDSM(), TWRC_SUCCESS);
    EXPECT_EQ(app.OpenDS("No Such Scanner"), TWRC_FAILURE);
    EXPECT_EQ(app.DsmCondition(), TWCC_NODS);
}

// A source notifies the way NotifyDSM does: DG_CONTROL/DAT_NULL from its identity to the
// application's, with no data.
TEST(TestDsm, RecordsNotificationsAndCallsTheApplicationBack)
{
    CTwainTestEnvironment env;
    CTwainApp app;
    ASSERT_EQ(app.OpenDSM(), TWRC_SUCCESS);
    ASSERT_EQ(app.OpenDS(), TWRC_SUCCESS);
    // Drops what opening the source may have recorded, so that exactly three entries are expected
    // below.
    app.ClearNotifications();
    ASSERT_EQ(app.RegisterCallback(), TWRC_SUCCESS);

    // RTLD_NOLOAD gives a handle only if the library is already loaded, so the messages reach the
    // same DSM instance, with the same state, that the application opened.
    void* hDsm = dlopen(kv::twainhost::BuiltDsmPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(hDsm, nullptr);
    const auto pfnDsmEntry = reinterpret_cast<DSMENTRYPROC>(dlsym(hDsm, "DSM_Entry"));
    for (TW_UINT16 wMsg : {MSG_XFERREADY, MSG_CLOSEDSREQ, MSG_CLOSEDSOK})
        EXPECT_EQ(pfnDsmEntry(&app.Source(), &app.Identity(), DG_CONTROL, DAT_NULL, wMsg, nullptr), TWRC_SUCCESS);
    dlclose(hDsm);

    const auto aRecorded = app.Notifications();
    ASSERT_EQ(aRecorded.size(), 3u);
    EXPECT_EQ(aRecorded[0].dwSourceId, +app.Source().Id);
    EXPECT_EQ(aRecorded[0].dwAppId, +app.Identity().Id);
    EXPECT_EQ(aRecorded[0].wMsg, MSG_XFERREADY);
    EXPECT_EQ(aRecorded[2].wMsg, MSG_CLOSEDSOK);
    EXPECT_EQ(app.CallbackMessages(), (std::vector<TW_UINT16>{MSG_XFERREADY, MSG_CLOSEDSREQ, MSG_CLOSEDSOK}));
}

TEST(TestDsm, TripletForASourceThatIsNotOpenIsABadDestination)
{
    CTwainTestEnvironment env;
    CTwainApp app;
    ASSERT_EQ(app.OpenDSM(), TWRC_SUCCESS);
    // The test opens no source, so this number belongs to none.
    app.Source().Id = 999999;
    TW_PENDINGXFERS twPending{};
    EXPECT_EQ(app.Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &twPending), TWRC_FAILURE);
    EXPECT_EQ(app.DsmCondition(), TWCC_BADDEST);
}

}  // namespace
