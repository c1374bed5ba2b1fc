// Message boxes shown with Qt (icons, buttons, default and escape buttons, calls from other
// threads) and the window placement helpers.
#include "tests/ui/support/UiAutomation.h"
#include "ui/toolkit/MessageBoxQt.h"
#include "ui/toolkit/Placement.h"

#include "TestDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <future>

namespace kv::uitest {
namespace {

// Each test needs two threads: the box blocks the thread that calls it, so m_ui finds it and
// presses its buttons from another.
class MessageBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UseOffscreenPlatform();
        // Qt reads its platform when the application object is built, so the platform is picked
        // first; the empty call then makes one trip through the UI thread before any test runs.
        kv::ui::RunOnUiThread([] {});
    }
    CUiAutomation m_ui;
};

// The order of aButtons matters only for its last entry, which is the button the test presses.
struct BoxCase {
    UINT uType;
    QMessageBox::Icon eIcon;
    std::vector<int> aButtons;
    int nDefault;
};

// Without an MB_DEFBUTTON flag the first button is the default: plain MB_YESNO expects IDYES, and
// MB_DEFBUTTON2 moves that to IDNO.
const BoxCase kBoxCases[] = {
    {MB_OK | MB_ICONSTOP, QMessageBox::Critical, {IDOK}, IDOK},
    {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, {IDYES, IDNO}, IDYES},
    {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, QMessageBox::Question, {IDYES, IDNO}, IDNO},
    {MB_OKCANCEL | MB_ICONEXCLAMATION, QMessageBox::Warning, {IDOK, IDCANCEL}, IDOK},
    {MB_YESNOCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON3, QMessageBox::Information, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
    {MB_OK, QMessageBox::NoIcon, {IDOK}, IDOK},
};

TEST_F(MessageBoxTest, ShowsTheIconsAndButtonsOfItsStyleAndAnswersTheButtonPressed)
{
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(c.uType);
        // Called from a thread other than the UI thread, as the source may.
        auto answer =
            std::async(std::launch::async, [&] { return ::MessageBox(nullptr, "Text\nline", "Caption", c.uType); });
        // The call runs on its own thread, so the box may not be up yet when control gets here.
        const MessageBoxInfo info = m_ui.WaitForMessageBox();
        EXPECT_EQ(info.strText, "Text\nline");
        EXPECT_EQ(info.strCaption, "Caption");
        // Widgets may be touched only on the UI thread. A failed ASSERT leaves just this lambda,
        // so the box is still answered below; left open, it would block the destructor of the
        // future.
        kv::ui::RunOnUiThread([&] {
            QMessageBox* pBox = nullptr;
            for (QWidget* p : QApplication::topLevelWidgets()) {
                if (p->isVisible() && p->objectName() == "kvMessageBox")
                    pBox = qobject_cast<QMessageBox*>(p);
            }
            ASSERT_NE(pBox, nullptr);
            EXPECT_EQ(pBox->icon(), c.eIcon);
            std::vector<int> buttons;
            for (QAbstractButton* pButton : pBox->buttons())
                buttons.push_back(pButton->property("kvAnswer").toInt());
            // Both lists are sorted, so the order in which Qt hands out the buttons does not
            // count. A button without the property reads as 0, which matches no expected answer.
            std::sort(buttons.begin(), buttons.end());
            std::vector<int> expected = c.aButtons;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(buttons, expected);
            ASSERT_NE(pBox->defaultButton(), nullptr);
            EXPECT_EQ(pBox->defaultButton()->property("kvAnswer").toInt(), c.nDefault);
        });
        // Where the last button is not the default, as in the plain MB_YESNO row (IDNO pressed,
        // IDYES default), this tells the pressed button from the default one.
        const int nPress = c.aButtons.back();
        m_ui.AnswerMessageBox(nPress);
        EXPECT_EQ(answer.get(), nPress);
    }
}

TEST_F(MessageBoxTest, ClassLibraryBoxesAddTheirDefaultIcons)
{
    // No icon is passed in either call: MB_OK gains the exclamation mark and MB_YESNO the question
    // mark, whereas ::MessageBox above leaves a bare MB_OK without an icon.
    auto ok = std::async(std::launch::async, [] { return AfxMessageBox("Plain."); });
    EXPECT_EQ(m_ui.WaitForMessageBox().uType, MB_OK | MB_ICONEXCLAMATION);
    m_ui.AnswerMessageBox(IDOK);
    EXPECT_EQ(ok.get(), IDOK);
    auto yesNo = std::async(std::launch::async, [] { return AfxMessageBox("Sure?", MB_YESNO); });
    const MessageBoxInfo info = m_ui.WaitForMessageBox();
    EXPECT_EQ(info.uType, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(info.strCaption, "Korvel 7020K");
    m_ui.AnswerMessageBox(IDNO);
    EXPECT_EQ(yesNo.get(), IDNO);
}

TEST_F(MessageBoxTest, ATestHookStillAnswersInsteadOfTheWindow)
{
    CMessageBoxRecorder recorder;
    recorder.QueueAnswer(IDNO);
    // Called straight from the test thread: a real box would block here with nobody left to answer
    // it.
    EXPECT_EQ(::MessageBox(nullptr, "Hooked", "C", MB_YESNO), IDNO);
    ASSERT_EQ(recorder.Calls().size(), 1U);
    EXPECT_EQ(recorder.Calls()[0].strText, "Hooked");
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
}

// The size survives only if it fits: 700..900 by 550..650 moves to 600..800 by 500..600, but a
// width of 990 is cut to the desktop's 800. An inverted rectangle keeps its top left corner and
// becomes 100 by 100.
struct ClampCase {
    RECT rc;
    RECT expected;
};

// Against a desktop of 0,0 - 800,600.
const ClampCase kClampCases[] = {
    {{100, 100, 300, 200}, {100, 100, 300, 200}}, {{-50, 10, 150, 110}, {0, 10, 200, 110}},
    {{700, 550, 900, 650}, {600, 500, 800, 600}}, {{5000, 5000, 5200, 5100}, {600, 500, 800, 600}},
    {{-900, -900, -700, -800}, {0, 0, 200, 100}}, {{10, 20, 1000, 30}, {0, 20, 800, 30}},
    {{10, 20, 30, 900}, {10, 0, 30, 600}},        {{50, 60, 40, 50}, {50, 60, 150, 160}},
};

TEST(PlacementTest, ClampKeepsTheSizeAndTouchesTheNearestEdge)
{
    const RECT rcDesktop{0, 0, 800, 600};
    for (const ClampCase& c : kClampCases) {
        RECT rc = c.rc;
        ClampRectTo(&rc, rcDesktop);
        EXPECT_EQ(rc.left, c.expected.left);
        EXPECT_EQ(rc.top, c.expected.top);
        EXPECT_EQ(rc.right, c.expected.right);
        EXPECT_EQ(rc.bottom, c.expected.bottom);
    }
}

class WindowPlacementTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseOffscreenPlatform(); }
};

TEST_F(WindowPlacementTest, CentresOnTheSavedPointWithinTheScreen)
{
    kv::ui::RunOnUiThread([] {
        CTestDlg dlg;
        ASSERT_TRUE(dlg.Create(IDD_TEST));
        dlg.ShowWindow(SW_SHOW);
        RECT rcDesktop;
        ASSERT_TRUE(GetDesktopRect(&rcDesktop));
        // The starting value lies off the screen, so the check below fails if the call leaves the
        // point unwritten.
        POINT before{-7, -7};
        GetWindowCenter(&dlg, &before);
        EXPECT_GE(before.x, 0);
        // A negative coordinate means no saved point: the window stays.
        CenterWindowAt(&dlg, -1, -1);
        // One negative coordinate is enough to leave the window alone, even when the other is
        // valid.
        CenterWindowAt(&dlg, 300, -1);
        POINT same{};
        GetWindowCenter(&dlg, &same);
        EXPECT_EQ(same.x, before.x);
        EXPECT_EQ(same.y, before.y);
        RECT rc;
        dlg.GetWindowRect(&rc);
        const LONG w = rc.right - rc.left;
        const LONG h = rc.bottom - rc.top;
        CenterWindowAt(&dlg, 300, 250);
        dlg.GetWindowRect(&rc);
        // Halves round down: a width of 201 puts left at 200 and right at 401, whose centre is
        // again 300. This holds only while the window fits around the point without being pushed
        // back.
        EXPECT_EQ(rc.left, 300 - w / 2);
        EXPECT_EQ(rc.top, 250 - h / 2);
        POINT centre{};
        GetWindowCenter(&dlg, &centre);
        EXPECT_EQ(centre.x, (rc.left + rc.right) / 2);
        EXPECT_EQ(centre.y, (rc.top + rc.bottom) / 2);
        // Far off the screen: back onto it, touching the nearest edges.
        CenterWindowAt(&dlg, 100000, 100000);
        dlg.GetWindowRect(&rc);
        EXPECT_EQ(rc.right, rcDesktop.right);
        EXPECT_EQ(rc.bottom, rcDesktop.bottom);
        // A null window has to be tolerated by both helpers; the calls only need to return, and no
        // result is checked.
        GetWindowCenter(nullptr, &centre);
        CenterWindowAt(nullptr, 10, 10);
        dlg.DestroyWindow();
    });
}

}  // namespace
}  // namespace kv::uitest
