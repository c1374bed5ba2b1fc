// The import run over a client without a network: the chosen files become the client's
// current file one after the other, failed removals are collected, and the progress callback
// can be cancelled from outside.
#include "import/ImportRun.h"
#include "tests/import/RecordingClient.h"

#include <gtest/gtest.h>

namespace {

using kv::test::CRecordingClient;

TEST(ImportRun, WalksTheChosenFilesThroughTheClientsCurrentFile)
{
    CRecordingClient client;
    CImportRun run(client);
    // Selecting is enough to put the first name into the client. AdvanceFile is needed just for
    // the names after it, so three names take two TRUE answers.
    run.SelectFiles({"a.tif", "b.tif", "c.tif"});
    EXPECT_TRUE(run.HasChosenFiles());
    EXPECT_EQ(client.GetCurrentFileName(), "a.tif");
    EXPECT_EQ(run.CurrentFileName(), "a.tif");
    EXPECT_TRUE(run.AdvanceFile());
    EXPECT_EQ(client.GetCurrentFileName(), "b.tif");
    EXPECT_TRUE(run.AdvanceFile());
    EXPECT_EQ(client.GetCurrentFileName(), "c.tif");
    EXPECT_FALSE(run.AdvanceFile());
    // Past the end the last name stays current, and further steps answer FALSE too.
    EXPECT_EQ(client.GetCurrentFileName(), "c.tif");
    EXPECT_FALSE(run.AdvanceFile());

    // A new selection starts again from its first name.
    run.SelectFiles({"d.tif"});
    EXPECT_EQ(client.GetCurrentFileName(), "d.tif");
    // The new selection replaces the old list instead of being added to it.
    EXPECT_EQ(run.ChosenFiles(), std::vector<std::string>{"d.tif"});
    EXPECT_FALSE(run.AdvanceFile());
}

TEST(ImportRun, AnEmptySelectionLeavesNoCurrentFile)
{
    CRecordingClient client;
    // A leftover name is set first, so that the empty name below shows that SelectFiles cleared it
    // even with nothing to select.
    client.SetCurrentFileName("old.tif");
    CImportRun run(client);
    run.SelectFiles({});
    EXPECT_FALSE(run.HasChosenFiles());
    EXPECT_EQ(client.GetCurrentFileName(), "");
    EXPECT_FALSE(run.AdvanceFile());
}

TEST(ImportRun, RemovalsThatFailAreNamedEachAfterALineFeed)
{
    struct Case {
        const char* pszName;
        std::vector<std::string> astrNames;
        // Names that the client refuses to remove in this case.
        std::set<std::string> kept;
        BOOL bAll;
        // Text expected to be appended to the caller's string, with a line feed before every name
        // that failed.
        const char* pszFailed;
    };
    const Case cases[] = {
        {"all removed", {"a.tif", "b.tif"}, {}, TRUE, ""},
        {"one kept", {"a.tif", "b.tif", "c.tif"}, {"b.tif"}, FALSE, "\nb.tif"},
        {"all kept, in order", {"a.tif", "b.tif"}, {"a.tif", "b.tif"}, FALSE, "\na.tif\nb.tif"},
        {"nothing asked", {}, {}, TRUE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CRecordingClient client;
        client.m_kept = c.kept;
        CImportRun run(client);
        // Starting with text in the string shows that failures are appended: the case "one kept"
        // ends as "earlier\nb.tif", and a case without failures leaves "earlier" as it was.
        std::string strFailed = "earlier";
        EXPECT_EQ(run.DeleteMailboxFiles(c.astrNames, strFailed), c.bAll);
        EXPECT_EQ(strFailed, std::string("earlier") + c.pszFailed);
        // A refused removal does not stop the loop. With both names kept, the client is still
        // asked for a.tif and then b.tif.
        EXPECT_EQ(client.m_astrRemoveAsked, c.astrNames);
        // The run's own list is not touched by a deletion the window asked for.
        EXPECT_EQ(run.FailedDeletions(), "");
    }
}

TEST(ImportRun, TheCurrentFilesFailedRemovalIsKeptUntilTakenOrANewSelection)
{
    CRecordingClient client;
    // The refusals lie on both sides of a removal that works, so the list must survive the success
    // of b.tif.
    client.m_kept = {"a.tif", "c.tif"};
    CImportRun run(client);
    run.SelectFiles({"a.tif", "b.tif", "c.tif"});
    run.DeleteCurrentFile();
    run.AdvanceFile();
    run.DeleteCurrentFile();
    run.AdvanceFile();
    run.DeleteCurrentFile();
    EXPECT_EQ(client.m_astrRemoveAsked, (std::vector<std::string>{"a.tif", "b.tif", "c.tif"}));
    EXPECT_EQ(run.FailedDeletions(), "\na.tif\nc.tif");
    EXPECT_EQ(run.TakeFailedDeletions(), "\na.tif\nc.tif");
    EXPECT_EQ(run.FailedDeletions(), "");

    // Taking the list did not move the run. It still stands on c.tif, whose repeated failure is
    // recorded afresh.
    run.DeleteCurrentFile();
    EXPECT_EQ(run.FailedDeletions(), "\nc.tif");
    run.SelectFiles({"d.tif"});
    EXPECT_EQ(run.FailedDeletions(), "");
}

TEST(ImportRun, ProgressPassesTheWindowsAnswerUntilTheRunIsCancelled)
{
    CRecordingClient client;
    CImportRun run(client);
    int nCalls = 0;
    int nAnswer = 0;
    // The counter and the answer are captured by reference, so the test can change the window's
    // answer after the callback was installed.
    run.SetProgress([&](int nPercent, int nPhase, int nPage, int nPages) {
        ++nCalls;
        EXPECT_EQ(nPercent, 40);
        EXPECT_EQ(nPhase, kImportPhasePage);
        EXPECT_EQ(nPage, 1);
        EXPECT_EQ(nPages, 3);
        return nAnswer;
    });
    // This one function object is held across CancelRun and ResumeRuns. It has to look up the
    // cancel state on each call, not when it is fetched.
    const ImportProgressFn fn = run.Progress();
    ASSERT_TRUE(fn);
    EXPECT_EQ(fn(40, kImportPhasePage, 1, 3), 0);
    nAnswer = 1;
    EXPECT_EQ(fn(40, kImportPhasePage, 1, 3), 1);
    nAnswer = 0;
    run.CancelRun();
    EXPECT_TRUE(run.IsCancelled());
    // Cancelled, the window is not asked any more.
    EXPECT_EQ(fn(40, kImportPhasePage, 1, 3), 1);
    EXPECT_EQ(nCalls, 2);
    run.ResumeRuns();
    EXPECT_EQ(fn(40, kImportPhasePage, 1, 3), 0);
    EXPECT_EQ(nCalls, 3);
}

TEST(ImportRun, ACancelDuringTheWindowsAnswerWins)
{
    CRecordingClient client;
    CImportRun run(client);
    // The callback cancels the run and still answers 0. The expected 1 requires the cancel state
    // to be read after the callback returns, as a check made beforehand would miss it.
    run.SetProgress([&](int, int, int, int) {
        run.CancelRun();
        return 0;
    });
    EXPECT_EQ(run.Progress()(0, kImportPhaseDownload, 0, 0), 1);
}

TEST(ImportRun, WithoutAWindowsCallbackProgressGoesOnUnlessCancelled)
{
    CRecordingClient client;
    CImportRun run(client);
    run.SetProgress(nullptr);
    // A null callback still gives a callable function, which keeps cancelling possible.
    // ClearProgress is what makes Progress() empty.
    ASSERT_TRUE(run.Progress());
    EXPECT_EQ(run.Progress()(10, kImportPhaseDownload, 0, 0), 0);
    run.CancelRun();
    EXPECT_EQ(run.Progress()(10, kImportPhaseDownload, 0, 0), 1);
    run.ClearProgress();
    EXPECT_FALSE(run.Progress());
}

}  // namespace
