// Unattended acquisition through the built .ds and the test DSM, exactly as an application
// does it: the source is loaded, opened, enabled without its window, transfers and unloads.
#include "settings/Settings.h"

#include "AcquireFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kv::acqtest {
namespace {

// Two rounds in one process show that the source can be opened again after it was closed. Each
// round must take both pages and leave the mailbox and the save folder empty.
TEST(AcquireThroughTheModule, UnattendedAcquisitionTwiceInOneProcess)
{
    kv::twainhost::CTwainTestEnvironment env;
    kv::test::CSimulatedScanner scanner;
    scanner.Start();
    const std::filesystem::path save = std::filesystem::path(env.Root()) / "save";
    std::filesystem::create_directories(save);
    {
        // The store is the test's only way to give the source its port and login, so they are
        // saved before OpenDS().
        CSettings settings(CAppProfile("Verdane", "Korvel 7020K"),
                           CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
        settings.m_strServer = "127.0.0.1";
        settings.m_nPort = scanner.Port();
        settings.m_strUser = "001";
        settings.m_strPassword = "1001";
        settings.m_bSavePasswd = TRUE;
        settings.m_nBoxNo = 1;
        settings.m_strTempDir = save.string();
        settings.SaveSettings();
    }
    std::ifstream in(SampleDocument("two.tif"), std::ios::binary);
    const std::string strDocument((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Pages count from 0, so this is the second page, compared below when nPages is 1.
    const CPixels expected = DecodeWithTool(SampleDocument("two.tif"), 1);

    kv::twainhost::CTwainApp app;
    ASSERT_EQ(app.OpenDSM(), TWRC_SUCCESS);
    for (int nRound = 0; nRound < 2; ++nRound) {
        // Put again in each round, because the source removes a transferred document from the
        // mailbox.
        scanner.PutDocument("001", "two.tif", strDocument);
        ASSERT_EQ(app.OpenDS(), TWRC_SUCCESS);
        ASSERT_EQ(app.RegisterCallback(), TWRC_SUCCESS);
        TW_USERINTERFACE twUI{};
        ASSERT_EQ(app.Send(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &twUI), TWRC_SUCCESS);
        int nPages = 0;
        TW_PENDINGXFERS twPending{};
        // The limit of 5 ends the loop even if Count never reaches 0; the check for 2 pages then
        // fails.
        do {
            TW_HANDLE hDib = nullptr;
            ASSERT_EQ(app.Send(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_XFERDONE);
            // 40 for the header, 1024 for 256 colour entries and 6000 for the rows make 7064
            // bytes; rows of 120 bytes need no padding.
            const size_t nBytes = 40 + 4 * 256 + 120 * 50;
            const CPixels got = PixelsFromDib(static_cast<uint8_t*>(hDib), nBytes, 8, 256, 2834);  // 72 dpi assumed
            if (nPages == 1) {
                EXPECT_TRUE(got.rows == expected.rows);
            }
            std::free(hDib);
            ASSERT_EQ(app.Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending), TWRC_SUCCESS);
            ++nPages;
        } while (+twPending.Count != 0 && nPages < 5);
        EXPECT_EQ(nPages, 2);
        EXPECT_EQ(app.Send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI), TWRC_SUCCESS);
        EXPECT_EQ(app.CloseDS(), TWRC_SUCCESS);
        EXPECT_TRUE(std::filesystem::is_empty(scanner.Mailbox("001")));
        EXPECT_TRUE(std::filesystem::is_empty(save));
    }
    // Checked after both rounds, so a load without its unload in either one shows here.
    EXPECT_EQ(app.LoadCount(), app.UnloadCount());
}

}  // namespace
}  // namespace kv::acqtest
