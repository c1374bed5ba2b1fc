// Dialogs built from a template: controls and their styles, dialog-unit geometry, keys,
// commands and notifications through the message map, data exchange with its messages,
// the system menu and posted messages.
#include "tests/ui/support/UiAutomation.h"
#include "ui/toolkit/ControlText.h"
#include "ui/toolkit/DialogUnits.h"

#include "TestDialogs.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace kv::uitest {
namespace {

// Each test runs a CTestDlg modally through m_ui.Start and drives it while DoModal is still
// running. What DoModal returns arrives in m_result, and a test that closes the dialog collects it
// with End(). TearDown closes a dialog that a test left open. Direct access to widgets or to the
// dialog's fields goes through RunOnUiThread, because the handlers change them on that thread.
class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseOffscreenPlatform(); }

    void SetUp() override
    {
        // The lambda below copies this pointer, so the running dialog keeps its own reference even
        // when a test puts another dialog in m_pDlg.
        m_pDlg = std::make_shared<CTestDlg>();
        m_result = m_ui.Start([pDlg = m_pDlg] { return pDlg->DoModal(); });
        m_pWnd = m_ui.WaitForDialog(IDD_TEST);
    }
    void TearDown() override
    {
        // The future is valid only while the result is uncollected, so a test that called End()
        // skips this block. Escape would have no dialog to go to then.
        if (m_result.valid()) {
            // A message box left by a test that stopped early is modal over the dialog, so it is
            // answered before Escape is sent.
            if (m_ui.IsMessageBoxOpen())
                m_ui.AnswerMessageBox(IDOK);
            m_ui.PressKey(m_pWnd, Qt::Key_Escape);
            m_ui.Finish(m_result);
        }
        // The fixture's reference is dropped on the UI thread, so that the dialog is destroyed
        // there if this is the last one.
        kv::ui::RunOnUiThread([this] { m_pDlg.reset(); });
    }
    std::vector<std::string> Events()
    {
        // The lambda returns by value: the list is copied on the UI thread, and the test then
        // reads its own copy while handlers may still append.
        return kv::ui::RunOnUiThread([this] { return m_pDlg->m_events; });
    }
    // Call it once for each run of the dialog, after something that closes it; until DoModal
    // returns there is no result to collect.
    int End() { return static_cast<int>(m_ui.Finish(m_result)); }

    CUiAutomation m_ui;
    std::shared_ptr<CTestDlg> m_pDlg;
    std::future<INT_PTR> m_result;
    // Not owned. It belongs to the run in progress and must be fetched again after each new Start.
    CDialog* m_pWnd = nullptr;
};

TEST_F(DialogTest, ControlsFollowTheirTemplateStyles)
{
    // The ASSERT macros return from the enclosing function, here the lambda, so a null control
    // ends these checks before it is dereferenced.
    kv::ui::RunOnUiThread([this] {
        QWidget* pDialog = m_pWnd->Widget();
        EXPECT_EQ(pDialog->windowTitle(), "Test");
        auto* pPassword = qobject_cast<QLineEdit*>(CUiAutomation::Control(m_pWnd, IDC_T_PASSWORD));
        ASSERT_NE(pPassword, nullptr);
        EXPECT_EQ(pPassword->echoMode(), QLineEdit::Password);
        auto* pOk = qobject_cast<QPushButton*>(CUiAutomation::Control(m_pWnd, IDOK));
        ASSERT_NE(pOk, nullptr);
        EXPECT_TRUE(pOk->isDefault());
        EXPECT_FALSE(CUiAutomation::Control(m_pWnd, IDC_T_DISABLED)->isEnabled());
        EXPECT_NE(qobject_cast<QCheckBox*>(CUiAutomation::Control(m_pWnd, IDC_T_CHECK)), nullptr);
        auto* pProgress = qobject_cast<QProgressBar*>(CUiAutomation::Control(m_pWnd, IDC_T_PROGRESS));
        ASSERT_NE(pProgress, nullptr);
        EXPECT_EQ(pProgress->minimum(), 0);
        EXPECT_EQ(pProgress->maximum(), 100);
        auto* pStatus = qobject_cast<QLabel*>(CUiAutomation::Control(m_pWnd, IDC_T_STATUS));
        ASSERT_NE(pStatus, nullptr);
        EXPECT_EQ(pStatus->frameShadow(), QFrame::Sunken);
        auto* pCentred = qobject_cast<QLabel*>(CUiAutomation::Control(m_pWnd, IDC_T_CENTRED));
        ASSERT_NE(pCentred, nullptr);
        // Alignment is a set of flags; the mask leaves the vertical part out of the check.
        EXPECT_TRUE(pCentred->alignment() & Qt::AlignHCenter);
        // "&&" is a literal "&" on the screen; the window text keeps what was set.
        EXPECT_EQ(pCentred->text(), "Tom & Jerry");
        EXPECT_EQ(m_pWnd->GetDlgItemText(IDC_T_CENTRED), "Tom && Jerry");
        auto* pMulti = qobject_cast<QTreeWidget*>(CUiAutomation::Control(m_pWnd, IDC_T_LIST));
        auto* pSingle = qobject_cast<QTreeWidget*>(CUiAutomation::Control(m_pWnd, IDC_T_SINGLE));
        ASSERT_NE(pMulti, nullptr);
        ASSERT_NE(pSingle, nullptr);
        EXPECT_EQ(pMulti->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(pMulti->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(pSingle->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_TRUE(pMulti->header()->sectionsClickable());
        EXPECT_FALSE(pSingle->header()->sectionsClickable());
        // The static's mnemonic moves the focus to the edit after it.
        QLabel* pLabel = nullptr;
        for (QLabel* p : pDialog->findChildren<QLabel*>()) {
            if (kv::ui::WidgetText(p) == "&Number:")
                pLabel = p;
        }
        ASSERT_NE(pLabel, nullptr);
        EXPECT_EQ(pLabel->buddy(), CUiAutomation::Control(m_pWnd, IDC_T_NUMBER));
    });
}

TEST_F(DialogTest, RectanglesAreDialogUnitsOfTheDialogFont)
{
    kv::ui::RunOnUiThread([this] {
        // The expected pixels come from the same template font, so the test holds whatever font
        // the machine supplies.
        const kv::ui::CDialogBaseUnits units = kv::ui::BaseUnitsOf(kv::ui::DialogFont(kTestTemplate));
        EXPECT_GT(units.cx, 3);
        EXPECT_GT(units.cy, 8);
        EXPECT_EQ(CUiAutomation::Control(m_pWnd, IDC_T_NUMBER)->geometry(),
                  kv::ui::DialogUnitsToPixels(units, 50, 4, 40, 12));
        EXPECT_EQ(CUiAutomation::Control(m_pWnd, IDC_T_LIST)->geometry(),
                  kv::ui::DialogUnitsToPixels(units, 5, 20, 150, 80));
        EXPECT_EQ(m_pWnd->Widget()->size(), kv::ui::DialogUnitsToPixels(units, 0, 0, 230, 160).size());
        // MulDiv rounds to the nearest integer: 159 * 6 / 4 is 238.5 and gives 239, while 55 * 13
        // / 8 is 89.375 and gives 89.
        EXPECT_EQ(kv::ui::MulDiv(159, 6, 4), 239);
        EXPECT_EQ(kv::ui::MulDiv(55, 13, 8), 89);
    });
}

TEST_F(DialogTest, InitialisationFocusesTheFirstTabStopAndFillsTheControls)
{
    // Nothing has been clicked or typed yet, so this focus can only come from the dialog's
    // initialisation.
    EXPECT_EQ(m_ui.FocusId(m_pWnd), IDC_T_NUMBER);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_T_NUMBER), "1");
    EXPECT_EQ(m_ui.MaxLength(m_pWnd, IDC_T_PASSWORD), 4);
    m_ui.Type(m_pWnd, IDC_T_PASSWORD, "12345");
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_T_PASSWORD), "1234");
}

TEST_F(DialogTest, EnterRunsTheDefaultButtonAndOkTakesTheFields)
{
    // The blanks are part of the test: the exchange must still deliver 42.
    m_ui.Type(m_pWnd, IDC_T_NUMBER, " 42 ");
    m_ui.SetChecked(m_pWnd, IDC_T_CHECK, true);
    // Checking twice shows that SetChecked sets a state; two plain clicks would leave the box
    // unchecked.
    m_ui.SetChecked(m_pWnd, IDC_T_CHECK, true);
    EXPECT_TRUE(m_ui.IsChecked(m_pWnd, IDC_T_CHECK));
    // With the focus in an edit, Return goes to the default button. On a push button it would
    // click that button instead, as the next test shows.
    m_ui.Focus(m_pWnd, IDC_T_NUMBER);
    m_ui.PressKey(m_pWnd, Qt::Key_Return);
    // The result is collected before the events are read, so that OnDestroy is already in the
    // list.
    EXPECT_EQ(End(), IDOK);
    const std::vector<std::string> events = Events();
    EXPECT_EQ(events.back(), "OnDestroy");
    EXPECT_NE(std::find(events.begin(), events.end(), "OnOK"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "OnCheck"), events.end());
    EXPECT_EQ(kv::ui::RunOnUiThread([this] { return m_pDlg->m_nNumber; }), 42);
    EXPECT_EQ(kv::ui::RunOnUiThread([this] { return m_pDlg->m_nSave; }), 1);
}

TEST_F(DialogTest, EscapeCancelsAndEnterOnAButtonClicksThatButton)
{
    m_ui.Focus(m_pWnd, IDC_T_ACTION);
    m_ui.PressKey(m_pWnd, Qt::Key_Return);
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_TEST));
    m_ui.PressKey(m_pWnd, Qt::Key_Escape);
    EXPECT_EQ(End(), IDCANCEL);
    // The test types nothing, so the single OnChangeNumber comes from the filling of the edit at
    // the start.
    EXPECT_EQ(Events(), (std::vector<std::string>{"OnChangeNumber", "OnAction", "OnCancel", "OnDestroy"}));
}

TEST_F(DialogTest, EditChangesReachTheirHandler)
{
    m_ui.Type(m_pWnd, IDC_T_NUMBER, "7");
    const std::vector<std::string> events = Events();
    // One event comes from the initial filling and at least one from the typing; replacing the old
    // text may raise more, hence no exact count.
    EXPECT_GE(std::count(events.begin(), events.end(), "OnChangeNumber"), 2);
}

struct IntCase {
    const char* pszText;
    const char* pszMessage;  // null: accepted
    // Compared only for accepted texts; the refused rows just carry 0.
    int nValue;
};

// The class library's integer exchange and range check.
const IntCase kIntCases[] = {
    {"12", nullptr, 12},
    {" 12 ", nullptr, 12},
    {"+12", nullptr, 12},
    {"\t300", nullptr, 300},
    {"abc", "Please enter an integer.", 0},
    {"", "Please enter an integer.", 0},
    {"12a", "Please enter an integer.", 0},
    {"1 2", "Please enter an integer.", 0},
    {"+0", "Please enter an integer.", 0},
    {"99999999999", "Please enter an integer.", 0},
    {"0", "Please enter an integer between 1 and 300.", 0},
    {"301", "Please enter an integer between 1 and 300.", 0},
    {"-5", "Please enter an integer between 1 and 300.", 0},
};

// The limits 1 and 300 are themselves allowed. Texts that do not pass as an integer, among them
// "+0" and a number too large, get the first message; "0", "301" and "-5" are read as numbers and
// get the range message.
TEST_F(DialogTest, IntegerExchangeAcceptsOrExplains)
{
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(c.pszText);
        // An accepted text ends the dialog, so the next row needs a new one. A refused text leaves
        // it open for the next row: "abc" starts the last dialog, which serves all the rows down
        // to "-5" and is closed by TearDown.
        if (!m_result.valid()) {
            m_pDlg = kv::ui::RunOnUiThread([] { return std::make_shared<CTestDlg>(); });
            m_result = m_ui.Start([pDlg = m_pDlg] { return pDlg->DoModal(); });
            m_pWnd = m_ui.WaitForDialog(IDD_TEST);
        }
        m_ui.Type(m_pWnd, IDC_T_NUMBER, c.pszText);
        m_ui.Click(m_pWnd, IDOK);
        if (c.pszMessage == nullptr) {
            EXPECT_EQ(End(), IDOK);
            EXPECT_EQ(kv::ui::RunOnUiThread([this] { return m_pDlg->m_nNumber; }), c.nValue);
            continue;
        }
        const MessageBoxInfo box = m_ui.WaitForMessageBox();
        EXPECT_EQ(box.strText, c.pszMessage);
        // uType also carries the button style, so only the icon bits are compared.
        EXPECT_EQ(box.uType & MB_ICONMASK, MB_ICONEXCLAMATION);
        EXPECT_EQ(box.strCaption, "Korvel 7020K");
        m_ui.AnswerMessageBox(IDOK);
        EXPECT_TRUE(m_ui.IsDialogOpen(IDD_TEST));
        EXPECT_EQ(m_ui.FocusId(m_pWnd), IDC_T_NUMBER);
    }
}

TEST_F(DialogTest, PostedMessagesArriveFromAnyThreadUntilTheWindowGoes)
{
    BOOL bPosted = FALSE;
    // The join makes the write to bPosted visible here before it is read.
    std::thread([&] { bPosted = m_pWnd->PostMessage(WM_USER + 1, 3, 4); }).join();
    EXPECT_TRUE(bPosted);
    // The message is only queued when PostMessage returns; the UI thread must handle it before the
    // events are read.
    m_ui.Sync();
    EXPECT_EQ(Events().back(), "OnPosted 3 4");
    m_ui.PressKey(m_pWnd, Qt::Key_Escape);
    End();
    BOOL bAfter = TRUE;
    // The window is gone but m_pDlg still holds the object, so the call is made on a live object.
    // bAfter starts as TRUE, so FALSE can only come from the call.
    std::thread([&] { bAfter = m_pDlg->PostMessage(WM_USER + 1, 5, 6); }).join();
    EXPECT_FALSE(bAfter);
}

TEST_F(DialogTest, SystemMenuEntriesShowOnTheBackgroundAndReachOnSysCommand)
{
    m_ui.RightClickBackground(m_pWnd);
    const std::vector<MenuEntryInfo> entries = m_ui.WaitForPopupMenu();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_TRUE(entries[0].bSeparator);
    EXPECT_EQ(entries[1].strText, "&About...");
    m_ui.ChoosePopupCommand(16);
    EXPECT_EQ(Events().back(), "About");
}

TEST_F(DialogTest, TheCloseBoxIsCancel)
{
    m_ui.SysCommand(m_pWnd, SC_CLOSE);
    EXPECT_EQ(End(), IDCANCEL);
}

TEST_F(DialogTest, MenuCommandsPassTheirEnablingTestFirst)
{
    m_ui.MenuCommand(m_pWnd, 32775);
    EXPECT_EQ(Events().back(), "OnMenuImport");
    kv::ui::RunOnUiThread([this] {
        m_pDlg->m_bMenuEnabled = false;
        // The list is emptied so that any event found after the second command would show that the
        // handler ran although the entry was disabled.
        m_pDlg->m_events.clear();
    });
    m_ui.MenuCommand(m_pWnd, 32775);
    EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace kv::uitest
