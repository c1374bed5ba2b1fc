// One open device: a scanner mailbox reached through the mailbox client, its options, and the
// acquisition of its documents page by page through the page import.
#pragma once

#include "import/ImportRun.h"
#include "import/PageSource.h"
#include "mailbox/FtpClient.h"
#include "sane/DeviceAddress.h"
#include "sane/SaneOptions.h"
#include "sane/SaneRows.h"
#include "settings/Settings.h"

#include <sane/sane.h>

#include <atomic>
#include <climits>
#include <optional>
#include <string>
#include <vector>

class CSaneDevice {
public:
    CSaneDevice(CDeviceAddress address, SANE_Auth_Callback fnAuth, const CSettings& settings);
    ~CSaneDevice();
    CSaneDevice(const CSaneDevice&) = delete;
    CSaneDevice& operator=(const CSaneDevice&) = delete;

    // Lists the default mailbox when a saved password opens it; an unreachable server fails.
    SANE_Status Open();

    const SANE_Option_Descriptor* Descriptor(int nOption) const { return m_options.Descriptor(nOption); }
    SANE_Status Control(int nOption, SANE_Action action, void* pValue, SANE_Int* pInfo);
    SANE_Status GetParameters(SANE_Parameters& parameters);
    SANE_Status Start();
    SANE_Status Read(SANE_Byte* pData, SANE_Int nMax, SANE_Int& nLength);
    // Frontends call this from signal handlers (scanimage on Ctrl-C) and from other threads, so
    // it does only async-signal-safe work: it raises a lock-free flag and unlinks the staged
    // copy's name kept beforehand in a fixed buffer (nothing stays on disk should the process
    // die next). A call at work sees the flag in its download and row loops and ends its
    // transfer, returning SANE_STATUS_CANCELLED; otherwise the rest of the clean-up (closing
    // the copy, freeing the page's buffers, the log line) is left to the next call on the
    // device, or to its close. It never allocates, logs or waits.
    void Cancel();

private:
    enum class EPhase { Idle, Reading, PageDone };

    // Marks the device busy for one call and first finishes the clean-up of a cancel that came
    // while no call was at work. The calls of a device do not nest.
    class CBusy {
    public:
        explicit CBusy(CSaneDevice& device);
        ~CBusy();
        CBusy(const CBusy&) = delete;
        CBusy& operator=(const CBusy&) = delete;

    private:
        CSaneDevice& m_device;
    };

    SANE_Status SetOption(int nOption, void* pValue, SANE_Int* pInfo);
    // The mailbox's documents into astrNames; asks the authorization callback for the password
    // when bMayAsk and none is known (or the known one is refused).
    SANE_Status ListMailbox(std::vector<std::string>& astrNames, bool bMayAsk);
    SANE_Status ListOnce(std::vector<std::string>& astrNames);
    bool AskPassword();
    std::optional<std::string> SavedPassword() const;
    void ConfigureClient();
    std::string Resource() const;

    SANE_Status StartQueue();
    SANE_Status OpenNextDocument();
    SANE_Status BeginPage();
    void FinishPage();
    // Ends the transfer: the staged copy goes, the mailbox stays as it is.
    void EndTransfer();
    // Closes the page source, forgetting the staged copy's name first.
    void CloseSource();
    void KeepStagedPath();
    bool CancelRequested() const { return m_bCancel.load(); }

    CDeviceAddress m_address;
    SANE_Auth_Callback m_fnAuth;
    // The user's settings as they were when the device was opened.
    CSettings m_settings;

    COptionSet m_options;
    CFtpClient m_client;
    // The password that opened the current mailbox (or the one to try first).
    std::optional<std::string> m_password;
    bool m_bListed = false;

    // The documents of the running acquisition, in list order; the client's current file is
    // the one reached, still to be opened while m_bCurrentUntried.
    CImportRun m_run{m_client};
    bool m_bQueueActive = false;
    bool m_bCurrentUntried = false;
    CPageSource m_pageSource;
    EPhase m_ePhase = EPhase::Idle;
    SANE_Parameters m_parameters{};
    CSaneRows m_rows;

    std::atomic<bool> m_bCancel{false};
    // A cancel whose clean-up is still to be done by the next call.
    std::atomic<bool> m_bCleanUpDue{false};
    std::atomic<bool> m_bBusy{false};
    // The staged copy's name for a cancel to unlink, valid while m_bStagedPathKept.
    char m_szStagedPath[PATH_MAX] = {};
    std::atomic<bool> m_bStagedPathKept{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets these flags");
};
