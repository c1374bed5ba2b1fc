// The mailbox window fits its contents: it grows with the list taking the room and the buttons
// staying at the right edge, remembers its size, opens with columns wide enough for a date and
// an 8.3 name, ends long status texts with an ellipsis, and says what an empty or an unlisted
// mailbox means.
#include "mailbox/MailboxError.h"
#include "ui/dialogs/FileListColumns.h"

#include "MainDlgFixture.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kv::uitest {
namespace {

class MainDlgLayoutTest : public MainDlgTest {
protected:
    QRect Geometry(int nId)
    {
        return OnUi([nId](CMainDlg& dlg) { return CUiAutomation::Control(&dlg, nId)->geometry(); });
    }
    QSize WindowSize()
    {
        return OnUi([](CMainDlg& dlg) { return dlg.Widget()->size(); });
    }
    void Resize(int cx, int cy)
    {
        OnUi([cx, cy](CMainDlg& dlg) {
            dlg.Widget()->resize(cx, cy);
            return 0;
        });
        m_ui.Sync();
    }
    std::string Status() { return m_ui.Text(m_pWnd, IDC_STATUS); }
};

TEST_F(MainDlgLayoutTest, TheListTakesTheRoomAndTheButtonsKeepToTheRightEdge)
{
    Open();
    const QSize base = WindowSize();
    const int aRight[] = {IDC_BTN_SCAN, IDC_BTN_DELETE, IDC_BTN_UPDATE, IDC_BTN_SCANNER, IDC_BTN_SETUP};
    const int aCorner[] = {IDCANCEL, ID_HELP};
    const int aBottom[] = {IDC_PROGRESS, IDC_STATUS};
    std::map<int, QRect> before;
    for (int nId : {IDC_FILE_LIST, IDC_BTN_SCAN, IDC_BTN_DELETE, IDC_BTN_UPDATE, IDC_BTN_SCANNER, IDC_BTN_SETUP,
                    static_cast<int>(IDCANCEL), ID_HELP, IDC_PROGRESS, IDC_STATUS})
        before[nId] = Geometry(nId);

    Resize(base.width() + 200, base.height() + 100);
    EXPECT_EQ(WindowSize(), QSize(base.width() + 200, base.height() + 100));
    EXPECT_EQ(Geometry(IDC_FILE_LIST), before[IDC_FILE_LIST].adjusted(0, 0, 200, 100));
    for (int nId : aRight)
        EXPECT_EQ(Geometry(nId), before[nId].translated(200, 0)) << nId;
    for (int nId : aCorner)
        EXPECT_EQ(Geometry(nId), before[nId].translated(200, 100)) << nId;
    for (int nId : aBottom)
        EXPECT_EQ(Geometry(nId), before[nId].translated(0, 100).adjusted(0, 0, 200, 0)) << nId;

    // Never smaller than the template.
    Resize(base.width() - 100, base.height() - 50);
    EXPECT_EQ(WindowSize(), base);
    EXPECT_EQ(Geometry(IDC_FILE_LIST), before[IDC_FILE_LIST]);
}

TEST_F(MainDlgLayoutTest, TheSizeIsRememberedWithTheOtherWindowValues)
{
    Open();
    const QSize base = WindowSize();
    Resize(base.width() + 150, base.height() + 80);
    Close();
    EXPECT_EQ(m_session.m_settings.m_nMainSize, (std::array<int, 2>{base.width() + 150, base.height() + 80}));
    Open();
    EXPECT_EQ(WindowSize(), QSize(base.width() + 150, base.height() + 80));
}

// Widths the user never set grow with the font so that a date and an 8.3 name fit.
TEST_F(MainDlgLayoutTest, DefaultColumnsFitADateAndAnEightDotThreeName)
{
    PutDocument("scan0001.tif", 1572864, 1717227000);
    Open();
    ASSERT_EQ(m_ui.ItemCount(m_pWnd, IDC_FILE_LIST), 1);
    const std::vector<int> needed = OnUi([](CMainDlg& dlg) {
        auto* pList = qobject_cast<QTreeWidget*>(CUiAutomation::Control(&dlg, IDC_FILE_LIST));
        const QFontMetrics metrics(pList->font());
        std::vector<int> widths;
        for (int nColumn = 0; nColumn < 3; ++nColumn)
            widths.push_back(metrics.horizontalAdvance(pList->topLevelItem(0)->text(nColumn)));
        return widths;
    });
    for (int nColumn = 0; nColumn < 3; ++nColumn) {
        const int nWidth = OnUi([nColumn](CMainDlg& dlg) {
            return static_cast<CListCtrl*>(dlg.GetDlgItem(IDC_FILE_LIST))->GetColumnWidth(nColumn);
        });
        EXPECT_GE(nWidth, needed[static_cast<std::size_t>(nColumn)] + 8) << nColumn;
        EXPECT_GE(nWidth, m_session.m_settings.m_nFileCol[static_cast<std::size_t>(nColumn)]) << nColumn;
    }
}

// With a wider font (a Japanese one, a desktop of more dots per inch) the default columns still
// stand side by side in the list, the size column included, each holding its text; the name
// gives up its spare room first.
TEST_F(MainDlgLayoutTest, DefaultColumnsOfAWiderFontStillFitSideBySide)
{
    // The list's width in the window as the template makes it at the English dialog font.
    constexpr int kListWidth = 369;
    for (const int nPixels : {11, 13, 15, 17}) {
        const auto [widths, needed, nAvailable, nAverage] = kv::ui::RunOnUiThread([nPixels] {
            QTreeWidget list;
            QFont font = list.font();
            font.setPixelSize(nPixels);
            list.setFont(font);
            list.resize(kListWidth, 200);
            const QFontMetrics metrics(font);
            std::array<int, 3> anNeeded{};
            const char* const texts[] = {"SCAN0001.TIF", "2024/06/01 07:30:00", "1023.KB"};
            for (std::size_t i = 0; i < 3; ++i)
                anNeeded[i] = metrics.horizontalAdvance(QString::fromLatin1(texts[i]));
            const int nRoom = kListWidth - 2 * list.frameWidth() -
                list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
            return std::make_tuple(FitFileColumnWidths(list), anNeeded, nRoom, metrics.averageCharWidth());
        });
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_GE(widths[i], needed[i] + 8) << nPixels << " px, column " << i;
        // Nothing is hidden behind a scroll bar, unless the name already holds no more than
        // its text and margins.
        if (widths[0] + widths[1] + widths[2] > nAvailable) {
            EXPECT_LE(widths[0], needed[0] + 2 * nAverage) << nPixels << " px";
        }
        // The date and the size keep their widths: only the name column gives way.
        EXPECT_GE(widths[1], kDefaultFileColumnWidths[1]) << nPixels << " px";
        EXPECT_GE(widths[2], kDefaultFileColumnWidths[2]) << nPixels << " px";
    }
}

TEST_F(MainDlgLayoutTest, ALongStatusEndsWithAnEllipsisAndLeavesRoomForDescenders)
{
    Open();
    const std::string strLong =
        "Importing a_document_with_a_very_long_name_that_goes_on_and_on_gjpqy.tif. . . (1/2 pages)";
    OnUi([&strLong](CMainDlg& dlg) {
        dlg.SetDlgItemText(IDC_STATUS, strLong);
        return 0;
    });
    // The window text stays whole; the control shows its start and an ellipsis.
    EXPECT_EQ(Status(), strLong);
    const auto [strShown, bFits] = OnUi([](CMainDlg& dlg) {
        auto* pLabel = qobject_cast<QLabel*>(CUiAutomation::Control(&dlg, IDC_STATUS));
        return std::pair{pLabel->text().toStdString(),
                         pLabel->fontMetrics().height() <= pLabel->contentsRect().height()};
    });
    EXPECT_EQ(strShown.rfind("Importing a_document", 0), 0U) << strShown;
    EXPECT_NE(strShown.find("\xE2\x80\xA6"), std::string::npos) << strShown;
    EXPECT_TRUE(bFits);
}

TEST_F(MainDlgLayoutTest, AnEmptyMailboxSaysSoInTheStatusLine)
{
    Open();
    EXPECT_EQ(Status(), "No documents in this mailbox.");
    PutDocument("a.tif");
    m_ui.Click(m_pWnd, IDC_BTN_UPDATE);
    EXPECT_EQ(Status(), "");
}

TEST_F(MainDlgLayoutTest, AFailedListingKeepsThePreviousListGreyedWithTheReason)
{
    PutDocument("a.tif");
    PutDocument("b.tif");
    Open();
    ASSERT_EQ(m_ui.ItemCount(m_pWnd, IDC_FILE_LIST), 2);
    kv::ui::RunOnUiThread([this] { m_session.m_client.SetPassword("9999"); });
    m_ui.Click(m_pWnd, IDC_BTN_UPDATE);
    // The client reports the failure itself first.
    while (m_ui.IsMessageBoxOpen())
        m_ui.AnswerMessageBox(IDOK);
    EXPECT_EQ(m_ui.ItemCount(m_pWnd, IDC_FILE_LIST), 2);
    EXPECT_FALSE(m_ui.IsEnabled(m_pWnd, IDC_FILE_LIST));
    // The client's own reason.
    const std::string strReason =
        kv::ui::RunOnUiThread([this] { return kv::mailbox::MailboxErrorText(m_session.m_client.LastError()); });
    EXPECT_FALSE(strReason.empty());
    EXPECT_EQ(Status(), strReason);

    kv::ui::RunOnUiThread([this] { m_session.m_client.SetPassword("1001"); });
    m_ui.Click(m_pWnd, IDC_BTN_UPDATE);
    EXPECT_TRUE(m_ui.IsEnabled(m_pWnd, IDC_FILE_LIST));
    EXPECT_EQ(Status(), "");
}

}  // namespace
}  // namespace kv::uitest
