// The report-view list (columns, items, item data, selection, sorting by a comparison that
// reads the list) and popup menus loaded from the resource script.
#include "tests/ui/support/UiAutomation.h"
#include "ui/dialogs/DialogIds.h"
#include "ui/toolkit/Menu.h"

#include "TestDialogs.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace kv::uitest {
namespace {

// The list a comparison reads while the items are being sorted.
CListCtrl* g_pSorted = nullptr;

// SortItems hands over the items' data values, not their rows, so each side is first looked up by
// its data and then read as text. This works only while g_pSorted points at the list being sorted
// and every item's data is unique: with two equal values, FindItem could not tell the rows apart.
// lParamSort is the column to compare.
int CompareByText(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    LVFINDINFO find{LVFI_PARAM, lParam1};
    const int n1 = g_pSorted->FindItem(&find);
    find.lParam = lParam2;
    const int n2 = g_pSorted->FindItem(&find);
    // Six bytes hold five characters and the terminator, so "Charlie" is compared as "Charl".
    // Names that differ only after the fifth byte count as equal.
    char sz1[6] = {};
    char sz2[6] = {};
    g_pSorted->GetItemText(n1, static_cast<int>(lParamSort), sz1, 6);
    g_pSorted->GetItemText(n2, static_cast<int>(lParamSort), sz2, 6);
    return std::strcmp(sz1, sz2);
}

// Each test runs against an open modal dialog. The test thread drives it through m_ui, and
// whatever touches the dialog's own members while it is open goes through RunOnUiThread.
class ListAndMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseOffscreenPlatform(); }

    void SetUp() override
    {
        m_pDlg = std::make_shared<CTestDlg>();
        // The lambda holds its own shared_ptr, so the dialog object lives at least as long as
        // DoModal runs, whatever happens to m_pDlg.
        m_result = m_ui.Start([pDlg = m_pDlg] { return pDlg->DoModal(); });
        m_pWnd = m_ui.WaitForDialog(IDD_TEST);
        kv::ui::RunOnUiThread([this] {
            const char* aNames[] = {"delta", "alpha", "Charlie", "bravo"};
            // Row i gets the size 10 * i and the item data i, so row 2 is "Charlie", "20", 2. The
            // data therefore still tells which item is which once sorting has moved the rows.
            for (int i = 0; i < 4; ++i) {
                const int n = m_pDlg->m_list.InsertItem(i, aNames[i]);
                m_pDlg->m_list.SetItemText(n, 1, std::to_string(10 * i));
                m_pDlg->m_list.SetItemData(n, static_cast<DWORD_PTR>(i));
            }
        });
    }
    void TearDown() override
    {
        // A message box left open by a failed check is answered first, so that Escape can then
        // reach the dialog beneath it.
        if (m_ui.IsMessageBoxOpen())
            m_ui.AnswerMessageBox(IDOK);
        m_ui.PressKey(m_pWnd, Qt::Key_Escape);
        m_ui.Finish(m_result);
        // The reference is dropped after DoModal's result is in, and on the UI thread, because Qt
        // widgets must be destroyed on the thread they belong to.
        kv::ui::RunOnUiThread([this] { m_pDlg.reset(); });
    }
    std::vector<std::string> Events()
    {
        // Returns a copy made on the UI thread, so the test can read it while handlers go on
        // adding events.
        return kv::ui::RunOnUiThread([this] { return m_pDlg->m_events; });
    }
    std::vector<std::string> Column0()
    {
        std::vector<std::string> names;
        for (int i = 0; i < m_ui.ItemCount(m_pWnd, IDC_T_LIST); ++i)
            names.push_back(m_ui.ItemText(m_pWnd, IDC_T_LIST, i, 0));
        return names;
    }

    CUiAutomation m_ui;
    std::shared_ptr<CTestDlg> m_pDlg;
    std::future<INT_PTR> m_result;
    CDialog* m_pWnd = nullptr;
};

TEST_F(ListAndMenuTest, ColumnsItemsAndItemData)
{
    EXPECT_EQ(m_ui.ColumnHeadings(m_pWnd, IDC_T_LIST), (std::vector<std::string>{"Name", "Size"}));
    kv::ui::RunOnUiThread([this] {
        CListCtrl& list = m_pDlg->m_list;
        EXPECT_EQ(list.GetColumnWidth(0), 80);
        EXPECT_EQ(list.GetColumnWidth(1), 50);
        list.SetColumnWidth(1, 70);
        EXPECT_EQ(list.GetColumnWidth(1), 70);
        EXPECT_EQ(list.GetItemCount(), 4);
        EXPECT_EQ(list.GetItemText(2, 0), "Charlie");
        EXPECT_EQ(list.GetItemText(2, 1), "20");
        EXPECT_EQ(list.GetItemData(3), 3U);
        // LVFI_PARAM searches by item data. The value 2 was given to row 2; no row has 9, which
        // yields -1.
        LVFINDINFO find{LVFI_PARAM, 2};
        EXPECT_EQ(list.FindItem(&find), 2);
        find.lParam = 9;
        EXPECT_EQ(list.FindItem(&find), -1);
        // A text buffer takes at most its size less one, never half a character.
        list.SetItemText(0, 0, "ab\xC3\xA9z");
        char sz[4] = {};
        // Three bytes would fit beside the terminator, but the third, 0xC3, begins a two-byte
        // character whose other half would be cut off. The copy therefore stops at "ab" and
        // reports 2.
        EXPECT_EQ(list.GetItemText(0, 0, sz, 4), 2);
        EXPECT_STREQ(sz, "ab");
        EXPECT_TRUE(list.DeleteItem(0));
        EXPECT_EQ(list.GetItemCount(), 3);
        EXPECT_FALSE(list.DeleteItem(7));
    });
}

TEST_F(ListAndMenuTest, SelectionPositionsWalkTheSelectedItems)
{
    m_ui.SelectItems(m_pWnd, IDC_T_LIST, {1, 3});
    kv::ui::RunOnUiThread([this] {
        CListCtrl& list = m_pDlg->m_list;
        EXPECT_EQ(list.GetSelectedCount(), 2U);
        std::vector<int> walked;
        POSITION pos = list.GetFirstSelectedItemPosition();
        // GetNextSelectedItem returns the row at pos and moves pos on: first 1, then 3, after
        // which pos is 0 and the walk ends.
        while (pos != 0)
            walked.push_back(list.GetNextSelectedItem(pos));
        EXPECT_EQ(walked, (std::vector<int>{1, 3}));
        EXPECT_EQ(list.GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);
        EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), 0U);
        // Index -1 addresses all rows at once. The third argument names the state bits to change
        // and the second their new value, so this clears the selection.
        list.SetItemState(-1, 0, LVIS_SELECTED);
        EXPECT_EQ(list.GetSelectedCount(), 0U);
        EXPECT_EQ(list.GetFirstSelectedItemPosition(), 0);
        list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
        // Starting from -1 puts row 0 within the search too; starting from a row would look only
        // after it.
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    });
}

TEST_F(ListAndMenuTest, SortingKeepsSelectionAndEqualItemsInPlace)
{
    // Row 2 is "Charlie", which sorts to the top, so the selection must be found at row 0
    // afterwards.
    m_ui.SelectItems(m_pWnd, IDC_T_LIST, {2});
    kv::ui::RunOnUiThread([this] {
        // Items the comparison calls equal keep their order.
        m_pDlg->m_list.InsertItem(4, "alpha");
        // The second "alpha" needs data of its own: the comparison finds rows by it, and the
        // checks below use it to tell this item (4) from the first "alpha" (1).
        m_pDlg->m_list.SetItemData(4, 4);
        g_pSorted = &m_pDlg->m_list;
        EXPECT_TRUE(m_pDlg->m_list.SortItems(&CompareByText, 0));
    });
    // Byte order: upper case before lower case.
    EXPECT_EQ(Column0(), (std::vector<std::string>{"Charlie", "alpha", "alpha", "bravo", "delta"}));
    EXPECT_EQ(kv::ui::RunOnUiThread([this] { return m_pDlg->m_list.GetItemData(1); }), 1U);
    EXPECT_EQ(kv::ui::RunOnUiThread([this] { return m_pDlg->m_list.GetItemData(2); }), 4U);
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_T_LIST), (std::vector<int>{0}));
}

TEST_F(ListAndMenuTest, ListNotificationsReachTheMessageMap)
{
    m_ui.DoubleClickItem(m_pWnd, IDC_T_LIST, 1);
    EXPECT_EQ(Events().back(), "OnDblclkList 1");
    m_ui.Focus(m_pWnd, IDC_T_LIST);
    m_ui.PressKey(m_pWnd, Qt::Key_Return);
    EXPECT_EQ(Events().back(), "OnReturnList");
    m_ui.ClickColumn(m_pWnd, IDC_T_LIST, 1);
    EXPECT_EQ(Events().back(), "OnColumnclick 9004 1");
    // A header that does not sort sends nothing.
    kv::ui::RunOnUiThread([this] { m_pDlg->m_events.clear(); });
    m_ui.ClickColumn(m_pWnd, IDC_T_SINGLE, 0);
    EXPECT_TRUE(Events().empty());
}

TEST_F(ListAndMenuTest, RightButtonSelectsTheItemThenTheMenuCommandReachesTheDialog)
{
    // Row 0 is selected beforehand so that a selection of row 2 can only come from the right
    // click.
    m_ui.SelectItems(m_pWnd, IDC_T_LIST, {0});
    m_ui.RightClickItem(m_pWnd, IDC_T_LIST, 2);
    // The default processing came first: the item under the pointer is selected.
    const std::vector<MenuEntryInfo> entries = m_ui.WaitForPopupMenu();
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_T_LIST), (std::vector<int>{2}));
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[1].strText, "&Delete");
    m_ui.ChoosePopupCommand(ID_FILE_DELETE);
    m_ui.Sync();
    const std::vector<std::string> events = Events();
    // Both events are searched for instead of taking the last one, so the test does not depend on
    // the order in which the click and the command are reported.
    EXPECT_NE(std::find(events.begin(), events.end(), "OnMenuDelete"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "OnRclickList 2"), events.end());
}

TEST_F(ListAndMenuTest, TheDesktopsContextEventOnTheListDoesNotOpenTheSystemMenu)
{
    // A desktop follows the right press with a context-menu event; only the list's own menu
    // may open.
    kv::ui::PostToUiThread([pWnd = m_pWnd] {
        // A scroll area receives its mouse and context events through its viewport, so that is
        // where the event goes, as it would from a desktop. Posting keeps the test thread free
        // should a menu open and hold the UI thread.
        QWidget* pViewport = qobject_cast<QAbstractScrollArea*>(CUiAutomation::Control(pWnd, IDC_T_LIST))->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), pViewport->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(pViewport, &event);
    });
    m_ui.Sync();
    const bool bPopup = kv::ui::RunOnUiThread([] { return QApplication::activePopupWidget() != nullptr; });
    EXPECT_FALSE(bPopup);
    if (bPopup)
        m_ui.DismissPopupMenu();
}

TEST_F(ListAndMenuTest, RightButtonOnTheEmptyPartClearsTheSelection)
{
    m_ui.SelectItems(m_pWnd, IDC_T_LIST, {1});
    // Row -1 stands for a point outside the rows, and the notification reports the same -1.
    m_ui.RightClickItem(m_pWnd, IDC_T_LIST, -1);
    m_ui.WaitForPopupMenu();
    EXPECT_TRUE(m_ui.SelectedItems(m_pWnd, IDC_T_LIST).empty());
    m_ui.DismissPopupMenu();
    m_ui.Sync();
    EXPECT_EQ(Events().back(), "OnRclickList -1");
}

TEST_F(ListAndMenuTest, FileListMenuComesFromTheScript)
{
    kv::ui::RunOnUiThread([] {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(IDR_FILE_LIST_MENU));
        ASSERT_EQ(menu.GetMenuItemCount(), 1);
        EXPECT_EQ(menu.GetMenuString(0), "FILE_LIST");
        CMenu* pPopup = menu.GetSubMenu(0);
        // The ASSERT leaves the lambda on a null submenu, before the pointer is used below.
        ASSERT_NE(pPopup, nullptr);
        ASSERT_EQ(pPopup->GetMenuItemCount(), 4);
        EXPECT_EQ(pPopup->GetMenuString(0), "&Import");
        EXPECT_EQ(pPopup->GetMenuItemID(0), ID_FILE_IMPORT);
        EXPECT_EQ(pPopup->GetMenuItemID(1), ID_FILE_DELETE);
        // The separator takes up a position of its own, which is why "&Update" is at 3 and the
        // count is 4.
        EXPECT_NE(pPopup->Items()[2].nFlags & MF_SEPARATOR, 0U);
        EXPECT_EQ(pPopup->GetMenuString(3), "&Update");
        EXPECT_EQ(pPopup->GetMenuItemID(3), ID_FILE_UPDATE);
        EXPECT_FALSE(menu.LoadMenu(4242));
    });
}

TEST_F(ListAndMenuTest, ATrackedPopupSendsTheChosenCommandToItsOwner)
{
    // Posted, not run and waited for: TrackPopupMenu does not return until the menu closes, and
    // this thread has to go on to choose from it. The local menu stays alive for just that long.
    kv::ui::PostToUiThread([this] {
        CMenu menu;
        menu.LoadMenu(IDR_FILE_LIST_MENU);
        menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 10, 10, m_pDlg.get());
    });
    const std::vector<MenuEntryInfo> entries = m_ui.WaitForPopupMenu();
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[0].strText, "&Import");
    EXPECT_TRUE(entries[2].bSeparator);
    m_ui.ChoosePopupCommand(ID_FILE_IMPORT);
    m_ui.Sync();
    EXPECT_EQ(Events().back(), "OnMenuImport");
    // Dismissed, nothing arrives.
    kv::ui::RunOnUiThread([this] { m_pDlg->m_events.clear(); });
    kv::ui::PostToUiThread([this] {
        CMenu menu;
        menu.LoadMenu(IDR_FILE_LIST_MENU);
        menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 10, 10, m_pDlg.get());
    });
    m_ui.WaitForPopupMenu();
    m_ui.DismissPopupMenu();
    m_ui.Sync();
    EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace kv::uitest
