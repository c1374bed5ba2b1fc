/*
 * Checks where message boxes and debug texts go when no window is shown. A call to MessageBox
 * reaches the handler installed at that moment, which may be a CMessageBoxRecorder or a function;
 * without one, the text goes to standard error and the default button is the answer. Handlers are
 * global to the process, so each test has to put back the one it found, either through the
 * recorder's lifetime or by hand.
 */
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxTest, RecorderRecordsEveryCallAndAnswersInTurn)
{
    CMessageBoxRecorder recorder;
    // Only one answer is queued: the first box takes IDNO, and the second falls back to its
    // default button, IDOK.
    recorder.QueueAnswer(IDNO);
    // Only the address matters: it serves as the window handle and must be recorded unchanged.
    int nOwner = 0;
    EXPECT_EQ(MessageBox(&nOwner, "Failed to connect to host.", "Korvel 7020K", MB_YESNO | MB_ICONSTOP), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Please select a file.", "Korvel 7020K", MB_OK), IDOK);
    const auto calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].hWnd, &nOwner);
    EXPECT_EQ(calls[0].strText, "Failed to connect to host.");
    EXPECT_EQ(calls[0].strCaption, "Korvel 7020K");
    EXPECT_EQ(calls[0].uType, MB_YESNO | MB_ICONSTOP);
    EXPECT_EQ(calls[1].strText, "Please select a file.");
}

TEST(MessageBoxTest, DefaultButtonFollowsTheStyle)
{
    struct Case {
        UINT uType;
        int nButton;
    };
    // The MB_DEFBUTTON flags pick a button by position in its set, so the second of Yes/No is IDNO
    // and the third of Yes/No/Cancel is IDCANCEL. Icon flags have no influence.
    constexpr Case kCases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {0x0000000F, IDOK},  // unknown button set
    };
    for (const Case& c : kCases)
        EXPECT_EQ(kv::platform::DefaultMessageBoxButton(c.uType), c.nButton) << std::hex << c.uType;
}

TEST(MessageBoxTest, RecordersNestAndRestoreTheHandlerBeforeThem)
{
    CMessageBoxRecorder outer;
    {
        // While it lives, the inner recorder takes the boxes; the outer one must not see "inner",
        // which the count of 1 below confirms.
        CMessageBoxRecorder inner;
        MessageBox(nullptr, "inner", "c", MB_OK);
        EXPECT_EQ(inner.Calls().size(), 1u);
    }
    MessageBox(nullptr, "outer", "c", MB_OK);
    ASSERT_EQ(outer.Calls().size(), 1u);
    EXPECT_EQ(outer.Calls()[0].strText, "outer");
}

TEST(MessageBoxTest, WithoutAHandlerTheTextGoesToStandardError)
{
    // No recorder may exist in this test, since it would take the box before it reached standard
    // error.
    testing::internal::CaptureStderr();
    const int nAnswer =
        MessageBox(nullptr, "The file could not be deleted.\na.tif", "Korvel 7020K", MB_OKCANCEL | MB_DEFBUTTON2);
    const std::string strOutput = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nAnswer, IDCANCEL);
    EXPECT_NE(strOutput.find("Korvel 7020K"), std::string::npos);
    EXPECT_NE(strOutput.find("The file could not be deleted.\na.tif"), std::string::npos);
}

TEST(MessageBoxTest, InstalledHandlerReceivesNullTextsAsEmpty)
{
    // Starts with a text other than "", so that the empty string below proves the handler ran.
    std::string strSeen = "unset";
    auto previous = kv::platform::SetMessageBoxHandler([&](HWND, const std::string& strText, const std::string&, UINT) {
        strSeen = strText;
        return IDRETRY;
    });
    // IDRETRY is not a button of an MB_OK box, which shows that the handler's answer is passed on
    // unchanged.
    EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDRETRY);
    EXPECT_EQ(strSeen, "");
    kv::platform::SetMessageBoxHandler(std::move(previous));
}

TEST(DebugOutputTest, GoesNowhereUnlessAReceiverIsInstalled)
{
    OutputDebugString("unseen\n");
    std::string strSeen;
    // The handler refers to a local string, so the previous one must be back before that string
    // goes out of scope.
    auto previous = kv::platform::SetDebugOutputHandler([&](const std::string& strText) { strSeen += strText; });
    OutputDebugString("DS_Entry(DG_CONTROL, DAT_IDENTITY, MSG_GET)\n");
    // A null text must neither crash nor add anything to what was seen.
    OutputDebugString(nullptr);
    kv::platform::SetDebugOutputHandler(std::move(previous));
    OutputDebugString("unseen again\n");
    EXPECT_EQ(strSeen, "DS_Entry(DG_CONTROL, DAT_IDENTITY, MSG_GET)\n");
}

}  // namespace
