// The mailbox window's document list: sorting by each column with its direction rules and
// again after a refill, the right-click menu, Delete with its confirmation, and Update.
#include "MainDlgFixture.h"

namespace kv::uitest {
namespace {

class MainDlgListTest : public MainDlgTest {
protected:
    void SetUp() override
    {
        MainDlgTest::SetUp();
        // Names in byte order: "Bravo" (upper case first), "alpha", "charlie", "delta".
        PutDocument("charlie.tif", 1572864, 1046873000);  // 1.5MB, 2003/03/05
        PutDocument("alpha.tif", 102400, 1046700000);     // 100KB, 2003/03/03
        PutDocument("delta.tif", 500, 1046900000);        // 1.KB, 2003/03/05 later
        PutDocument("Bravo.tif", 10240, 946684800);       // 10.KB, 2000/01/01
        Open();
        m_server = Column(0);
    }
    std::vector<std::string> m_server;
};

TEST_F(MainDlgListTest, EachColumnSortsByItsOwnRules)
{
    // Before any click the list keeps the server's order, also after a refill.
    EXPECT_EQ(m_server, ServerOrder());
    m_ui.Click(m_pWnd, IDC_BTN_UPDATE);
    EXPECT_EQ(Column(0), m_server);

    const std::vector<std::string> byName = {"Bravo.tif", "alpha.tif", "charlie.tif", "delta.tif"};
    const std::vector<std::string> byDate = {"Bravo.tif", "alpha.tif", "charlie.tif", "delta.tif"};
    const std::vector<std::string> bySizeDown = {"charlie.tif", "alpha.tif", "Bravo.tif", "delta.tif"};
    const std::vector<std::string> bySizeUp(bySizeDown.rbegin(), bySizeDown.rend());
    const std::vector<std::string> byNameDown(byName.rbegin(), byName.rend());

    // The first click on name or date sorts ascending; on size it puts the largest first.
    m_ui.ClickColumn(m_pWnd, IDC_FILE_LIST, 0);
    EXPECT_EQ(Column(0), byName);
    m_ui.ClickColumn(m_pWnd, IDC_FILE_LIST, 2);
    EXPECT_EQ(Column(0), bySizeDown);
    m_ui.ClickColumn(m_pWnd, IDC_FILE_LIST, 2);
    EXPECT_EQ(Column(0), bySizeUp);
    // Each column keeps its own direction: the name column's second click descends.
    m_ui.ClickColumn(m_pWnd, IDC_FILE_LIST, 0);
    EXPECT_EQ(Column(0), byNameDown);
    m_ui.ClickColumn(m_pWnd, IDC_FILE_LIST, 1);
    EXPECT_EQ(Column(0), byDate);
    m_ui.ClickColumn(m_pWnd, IDC_FILE_LIST, 1);
    EXPECT_EQ(Column(0), std::vector<std::string>(byDate.rbegin(), byDate.rend()));
    EXPECT_EQ(FileListSortState().anDirection, (std::array<int, 3>{2, 2, 2}));
    EXPECT_EQ(FileListSortState().nLastColumn, 1);
}

TEST_F(MainDlgListTest, ARefillAndALaterWindowSortAgainAsLastSorted)
{
    m_ui.ClickColumn(m_pWnd, IDC_FILE_LIST, 2);
    PutDocument("echo.tif", 204800);  // 200KB
    m_ui.Click(m_pWnd, IDC_BTN_UPDATE);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"charlie.tif", "echo.tif", "alpha.tif", "Bravo.tif", "delta.tif"}));
    // The sort state outlives one showing of the window.
    Close();
    Open();
    EXPECT_EQ(Column(0), (std::vector<std::string>{"charlie.tif", "echo.tif", "alpha.tif", "Bravo.tif", "delta.tif"}));
    // Item data still finds every item after sorting.
    const std::vector<std::string> sizes = Column(2);
    EXPECT_EQ(sizes, (std::vector<std::string>{"1.5MB", "200KB", "100KB", "10.KB", "1.KB"}));
}

TEST_F(MainDlgListTest, TextsCompareByTheirFirst29Bytes)
{
    // Two names equal in their first 29 bytes are equal: they keep their places in both
    // directions.
    const std::string strStem(29, 'x');
    PutDocument(strStem + "2.tif");
    PutDocument(strStem + "1.tif");
    m_ui.Click(m_pWnd, IDC_BTN_UPDATE);
    const std::vector<std::string> before = Column(0);
    std::vector<std::string> longNames;
    for (const std::string& strName : before) {
        if (strName.size() > 29)
            longNames.push_back(strName);
    }
    ASSERT_EQ(longNames.size(), 2U);
    for (int nClick = 0; nClick < 2; ++nClick) {
        m_ui.ClickColumn(m_pWnd, IDC_FILE_LIST, 0);
        std::vector<std::string> sortedLong;
        for (const std::string& strName : Column(0)) {
            if (strName.size() > 29)
                sortedLong.push_back(strName);
        }
        EXPECT_EQ(sortedLong, longNames) << "click " << nClick;
    }
}

TEST(SizeTextValueTest, ReadsTheNumberAndItsUnit)
{
    const struct {
        const char* pszText;
        double dBytes;
    } kCases[] = {
        {"1.5MB", 1572864.0},   {"512KB", 524288.0}, {"1.KB", 1024.0}, {"2.38MB", 2.38 * 1048576.0},
        {"1.GB", 1073741824.0}, {"123", 123.0},      {"KB", 0.0},      {"", 0.0},
        {"x1KB", 0.0},          {" 2KB", 2048.0},    {"2kb", 2.0},     {"1M2K", 1024.0},
    };
    for (const auto& c : kCases)
        EXPECT_DOUBLE_EQ(SizeTextValue(c.pszText), c.dBytes) << c.pszText;
}

TEST_F(MainDlgListTest, TheRightButtonSelectsAndOffersTheFileCommands)
{
    m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {0});
    m_ui.RightClickItem(m_pWnd, IDC_FILE_LIST, 2);
    const std::vector<MenuEntryInfo> entries = m_ui.WaitForPopupMenu();
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[0].strText, "&Import");
    EXPECT_EQ(entries[1].strText, "&Delete");
    EXPECT_TRUE(entries[2].bSeparator);
    EXPECT_EQ(entries[3].strText, "&Update");
    for (const MenuEntryInfo& entry : entries)
        EXPECT_TRUE(entry.bEnabled);
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_FILE_LIST), std::vector<int>{2});
    // Import: the item under the pointer is imported.
    m_ui.ChoosePopupCommand(ID_FILE_IMPORT);
    ASSERT_TRUE(Eventually([this] { return m_session.m_nScans == 1; }));
    EXPECT_EQ(m_session.m_astrScanned, std::vector<std::string>{m_server[2]});

    // Update: a document that arrived meanwhile is listed.
    PutDocument("new.tif");
    m_ui.RightClickItem(m_pWnd, IDC_FILE_LIST, 0);
    m_ui.WaitForPopupMenu();
    m_ui.ChoosePopupCommand(ID_FILE_UPDATE);
    EXPECT_TRUE(Eventually([this] {
        return CUiAutomation::Control(m_pWnd, IDC_FILE_LIST) != nullptr && m_pDlg->ListedNames().size() == 5;
    }));

    // Delete asks first.
    m_ui.RightClickItem(m_pWnd, IDC_FILE_LIST, 1);
    m_ui.WaitForPopupMenu();
    m_ui.ChoosePopupCommand(ID_FILE_DELETE);
    EXPECT_EQ(m_ui.WaitForMessageBox().strText, "Do you want to delete the following files?\n\n" + Column(0)[1]);
    m_ui.AnswerMessageBox(IDNO);
    EXPECT_EQ(MailboxFiles().size(), 5U);
}

TEST_F(MainDlgListTest, DeleteAsksThenRemovesTheSelectedDocuments)
{
    // Nothing selected.
    m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {});
    EXPECT_EQ(ClickAndAnswer(IDC_BTN_DELETE).strText, "Please select a file.");

    m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {3, 1});
    MessageBoxInfo box = ClickAndAnswer(IDC_BTN_DELETE, IDNO);
    EXPECT_EQ(box.strText, "Do you want to delete the following files?\n\n" + m_server[1] + "\n" + m_server[3]);
    // No is the default: Enter alone removes nothing from the device.
    EXPECT_EQ(box.uType, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(box.strDefaultButton, "&No");
    EXPECT_EQ(MailboxFiles().size(), 4U);
    EXPECT_EQ(m_ui.ItemCount(m_pWnd, IDC_FILE_LIST), 4);

    ClickAndAnswer(IDC_BTN_DELETE, IDYES);
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
    std::vector<std::string> kept = {m_server[0], m_server[2]};
    EXPECT_EQ(Column(0), kept);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(MailboxFiles(), kept);
}

TEST_F(MainDlgListTest, NoRowLooksChosenUntilOneIsAndTheArrowsStartAtTheTop)
{
    m_ui.TabTo(m_pWnd, IDC_FILE_LIST);
    EXPECT_EQ(m_ui.CurrentItem(m_pWnd, IDC_FILE_LIST), -1);
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_FILE_LIST), std::vector<int>{});
    m_ui.PressKey(m_pWnd, Qt::Key_Down);
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_FILE_LIST), std::vector<int>{0});
    m_ui.PressKey(m_pWnd, Qt::Key_Down);
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_FILE_LIST), std::vector<int>{1});
}

TEST_F(MainDlgListTest, TheDeleteKeyInTheListAsksAsTheButtonDoes)
{
    m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {2});
    m_ui.Focus(m_pWnd, IDC_FILE_LIST);
    m_ui.PressKey(m_pWnd, Qt::Key_Delete);
    const MessageBoxInfo box = m_ui.WaitForMessageBox();
    EXPECT_EQ(box.strText, "Do you want to delete the following files?\n\n" + m_server[2]);
    EXPECT_EQ(box.strDefaultButton, "&No");
    m_ui.AnswerMessageBox(IDYES);
    m_ui.Sync();
    EXPECT_EQ(Column(0), (std::vector<std::string>{m_server[0], m_server[1], m_server[3]}));
}

TEST_F(MainDlgListTest, ADocumentTheServerKeepsIsNamedAndTheListRefilled)
{
    // Another user removed one of them meanwhile: the server refuses its removal.
    m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {0, 2});
    std::filesystem::remove(Scanner().Mailbox(kMailbox) / m_server[2]);
    ClickAndAnswer(IDC_BTN_DELETE, IDYES);
    const MessageBoxInfo box = m_ui.WaitForMessageBox();
    EXPECT_EQ(box.strText, "The file could not be deleted.\n\n" + m_server[2]);
    EXPECT_EQ(box.uType, MB_OK | MB_ICONSTOP);
    m_ui.AnswerMessageBox(IDOK);
    m_ui.Sync();
    EXPECT_EQ(Column(0), (std::vector<std::string>{m_server[1], m_server[3]}));
}

}  // namespace
}  // namespace kv::uitest
