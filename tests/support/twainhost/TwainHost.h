// Test-side harness: plays a TWAIN application that talks to the built data source through
// our test DSM, exactly as a real application talks to the real manager.
//
//   CTwainTestEnvironment env;          // private system, user and runtime folders
//   CTwainApp app;                      // loads the test DSM
//   ASSERT_EQ(app.OpenDSM(), TWRC_SUCCESS);
//   ASSERT_EQ(app.OpenDS(), TWRC_SUCCESS);
//   TW_PENDINGXFERS pending{};
//   app.Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending);
//   EXPECT_EQ(app.SourceCondition(), TWCC_SUCCESS);
//
// Build a test with it: kv_test(name SOURCES ... LIBS kv_twainhost); the test target then
// depends on the .ds and the test DSM being built.
#pragma once

#include "protocol/TwainTypes.h"
#include "testdsm/TestDsm.h"

#include <string>
#include <vector>

namespace kv::twainhost {

// Paths of the built data source and test DSM.
std::string BuiltSourcePath();
std::string BuiltDsmPath();

// Private folders for one test: KV_SYSTEM_DIR, KV_USER_DIR and KV_RUNTIME_DIR point into a
// new temporary folder (so that parallel tests never share the machine-wide session lock or
// the log), and KV_TWAIN_DSM names the test DSM. Everything is restored and removed at the
// end. Create it before the first CTwainApp: the source reads its settings when it loads.
class CTwainTestEnvironment {
public:
    CTwainTestEnvironment();
    ~CTwainTestEnvironment();
    CTwainTestEnvironment(const CTwainTestEnvironment&) = delete;
    CTwainTestEnvironment& operator=(const CTwainTestEnvironment&) = delete;

    const std::string& Root() const { return m_strRoot; }
    const std::string& SystemDir() const { return m_strSystem; }
    const std::string& UserDir() const { return m_strUser; }
    const std::string& RuntimeDir() const { return m_strRuntime; }
    // QalTwDebug.ini in the system folder, section "DebugLog": Mode, Size, Generation and a
    // Path of the system folder (the log then is SystemDir()/QalTwDS.log).
    void WriteDebugConfig(unsigned int nMode, unsigned int nSize = 0x200000, unsigned int nGenerations = 1) const;
    std::string LogPath() const;
    // The log file's lines without their CR LF; empty when there is no file.
    std::vector<std::string> LogLines() const;

private:
    struct SavedVariable {
        std::string strName;
        bool bWasSet;
        std::string strValue;
    };
    void Set(const char* pszName, const std::string& strValue);

    std::string m_strRoot;
    std::string m_strSystem;
    std::string m_strUser;
    std::string m_strRuntime;
    std::vector<SavedVariable> m_saved;
};

// One application: its identity, the manager it opened and the source it opened.
class CTwainApp {
public:
    // Loads the test DSM and offers it the source at strSourcePath.
    explicit CTwainApp(const std::string& strProductName = "Harness Application",
                       const std::string& strSourcePath = BuiltSourcePath());
    // Closes the source and the manager if they are open, then releases the manager library.
    ~CTwainApp();
    CTwainApp(const CTwainApp&) = delete;
    CTwainApp& operator=(const CTwainApp&) = delete;

    // DG_CONTROL/DAT_PARENT/MSG_OPENDSM and MSG_CLOSEDSM; the manager assigns Identity().Id.
    TW_UINT16 OpenDSM();
    TW_UINT16 CloseDSM();
    // DG_CONTROL/DAT_IDENTITY/MSG_OPENDS of the source named strProductName (empty: the
    // manager's default) and MSG_CLOSEDS; Source() holds what the manager gave.
    TW_UINT16 OpenDS(const std::string& strProductName = "");
    TW_UINT16 CloseDS();
    bool IsSourceOpen() const { return m_bSourceOpen; }

    // A triplet to the open source, through the manager.
    TW_UINT16 Send(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);
    // A triplet to the manager itself (no destination).
    TW_UINT16 SendToDsm(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);
    // DAT_STATUS of the source (the manager answers it when the source is not open) and of
    // the manager.
    TW_UINT16 SourceCondition();
    TW_UINT16 DsmCondition();
    // The source's DS_Entry called directly, bypassing the manager (for origins that a
    // manager would never pass, such as null). Without HoldSource() and with no session open
    // the module is loaded for this one call, so nothing it remembers outlives the call.
    TW_UINT16 CallSourceDirect(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);
    // Keeps the source module loaded (as a manager holding it would) until ReleaseSource()
    // or the end of this object, so that direct calls share its state.
    void HoldSource();
    void ReleaseSource();

    // Registers a callback (DAT_CALLBACK/MSG_REGISTER_CALLBACK) that records the
    // notifications addressed to this application; CallbackMessages() lists them.
    TW_UINT16 RegisterCallback();
    std::vector<TW_UINT16> CallbackMessages() const;
    // Every notification the manager received from any source, oldest first.
    std::vector<KvTestDsmNotification> Notifications() const;
    void ClearNotifications();
    // How often the manager has loaded and unloaded a source module.
    int LoadCount() const;
    int UnloadCount() const;

    TW_IDENTITY& Identity() { return m_twIdentity; }
    TW_IDENTITY& Source() { return m_twSource; }
    const std::string& SourcePath() const { return m_strSourcePath; }

private:
    template <typename T>
    T Symbol(const char* pszName) const;

    void* m_hDsm = nullptr;
    void* m_hHeldSource = nullptr;
    DSMENTRYPROC m_pfnDsmEntry = nullptr;
    std::string m_strSourcePath;
    TW_IDENTITY m_twIdentity{};
    TW_IDENTITY m_twSource{};
    bool m_bDsmOpen = false;
    bool m_bSourceOpen = false;
};

// A program started with pipes on its standard input and output (for a second process that
// holds a session while the test works).
class CChildProcess {
public:
    // Starts strProgram with the arguments (argv[0] is added); the environment is inherited.
    // With strStderrFile the child's standard error goes to that file (else it is shared).
    CChildProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                  const std::string& strStderrFile = "");
    // Closes the pipes and waits for the child.
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool IsRunning() const { return m_pid > 0; }
    // One line of the child's output without its line feed; false at end of output.
    bool ReadLine(std::string& strLine);
    // Skips lines until one starts with strPrefix (other output, such as log lines that the
    // source copies to standard output, is passed over); strRest gets what follows the prefix.
    bool ReadTaggedLine(const std::string& strPrefix, std::string& strRest);
    bool WriteLine(const std::string& strLine);
    // Closes the child's input and waits for it; answers its exit status (-1 when killed).
    int Wait();

private:
    int m_pid = -1;
    int m_fdIn = -1;   // the child's standard input
    int m_fdOut = -1;  // the child's standard output
    std::string m_strPending;
};

}  // namespace kv::twainhost
