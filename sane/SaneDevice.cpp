// The open device: its settings, its options and the mailbox login.
#include "sane/SaneDevice.h"

#include "log/DebugLog.h"
#include "mailbox/ConnectionSettings.h"
#include "sane/FailureStatus.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// Most documents offered from one listing, and the longest name offered.
constexpr std::size_t kMaxDocuments = 10000;
constexpr std::size_t kMaxNameBytes = 255;

// A name that can be shown in a frontend's list and staged in the save folder: no control
// characters (a terminal would act on them), nothing that leaves the folder.
bool IsOfferedName(const std::string& strName)
{
    if (strName.size() > kMaxNameBytes || !IsPlainFileName(strName))
        return false;
    return std::none_of(strName.begin(), strName.end(), [](char c) {
        // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative,
        // fall below 0x20 and have its name rejected.
        const auto n = static_cast<unsigned char>(c);
        return n < 0x20 || n == 0x7F;
    });
}

}  // namespace

// Waits for the flag by spinning, so a second CBusy on the same thread would wait forever; that is
// why the helpers, EndTransfer among them, take none. The exchange on the clean-up flag hands a
// cancel's clean-up to one call only.
CSaneDevice::CBusy::CBusy(CSaneDevice& device) : m_device(device)
{
    // A cancel from another thread that is ending the transfer finishes first.
    while (m_device.m_bBusy.exchange(true))
        std::this_thread::yield();
    if (m_device.m_bCleanUpDue.exchange(false))
        m_device.EndTransfer();
}

CSaneDevice::CBusy::~CBusy()
{
    m_device.m_bBusy.store(false);
}

CSaneDevice::CSaneDevice(CDeviceAddress address, SANE_Auth_Callback fnAuth, const CSettings& settings)
    : m_address(std::move(address)), m_fnAuth(fnAuth), m_settings(settings), m_options(settings.m_nMaxBoxNo)
{
    m_options.SetMailbox(m_options.IsMailboxInRange(settings.m_nBoxNo) ? settings.m_nBoxNo : 1);
    m_options.SetDeleteAfterTransfer(settings.m_nDelete != 0);
    m_pageSource.SetMaxPagePixels(settings.m_nMaxPagePixels);
    // The download and the rows stop as soon as a cancel is asked for (the flag is the one a
    // signal handler may raise).
    m_run.SetProgress([this](int, int, int, int) { return CancelRequested() ? 1 : 0; });
    m_pageSource.SetProgress(m_run.Progress());
}

CSaneDevice::~CSaneDevice()
{
    EndTransfer();
}

SANE_Status CSaneDevice::Open()
{
    const CBusy busy(*this);
    m_password = SavedPassword();
    // Opening does not prompt for a password: without a usable saved one it succeeds with no list,
    // and the server is not contacted.
    if (!m_password)
        return SANE_STATUS_GOOD;
    std::vector<std::string> astrNames;
    const SANE_Status status = ListMailbox(astrNames, false);
    // A refused saved password is asked for later, when the mailbox is used.
    if (status == SANE_STATUS_ACCESS_DENIED)
        return SANE_STATUS_GOOD;
    if (status == SANE_STATUS_GOOD)
        m_options.SetDocuments(astrNames);
    return status;
}

// The saved password goes only with the server, port and mailbox it was saved for, so it is not
// sent to another scanner. An address without a port carries 0 and matches, as ConfigureClient
// then uses the saved port; with 2121 saved, an address that gives 21 gets no password.
std::optional<std::string> CSaneDevice::SavedPassword() const
{
    if (!m_settings.m_bSavePasswd || m_settings.m_strPassword.empty() || m_options.Mailbox() != m_settings.m_nBoxNo)
        return std::nullopt;
    if (m_address.m_nPort != 0 && m_address.m_nPort != m_settings.m_nPort)
        return std::nullopt;
    if (CFtpClient::ServerText(m_settings.m_strServer) != CFtpClient::ServerText(m_address.m_strHost))
        return std::nullopt;
    return m_settings.m_strPassword;
}

std::string CSaneDevice::Resource() const
{
    return std::string(kDevicePrefix) + m_address.Name() + "/" + std::to_string(m_options.Mailbox());
}

void CSaneDevice::ConfigureClient()
{
    // The settings' connection, for this device's scanner and mailbox.
    CSettings connection = m_settings;
    // Only the copy changes; SavedPassword goes on comparing with the settings as loaded. The
    // saved user name is dropped, and an unknown password is passed as empty.
    connection.m_strServer = m_address.m_strHost;
    if (m_address.m_nPort != 0)
        connection.m_nPort = m_address.m_nPort;
    connection.m_nBoxNo = static_cast<std::int16_t>(m_options.Mailbox());
    connection.m_strUser.clear();
    connection.m_strPassword = m_password.value_or("");
    kv::mailbox::ApplyConnectionSettings(connection, m_client);
}

bool CSaneDevice::AskPassword()
{
    if (m_fnAuth == nullptr)
        return false;
    SANE_Char szUser[SANE_MAX_USERNAME_LEN] = {};
    SANE_Char szPassword[SANE_MAX_PASSWORD_LEN] = {};
    const std::string strResource = Resource();
    DebugLogVerbose("%s asking for the password of %s.", "SANE backend:", strResource.c_str());
    m_fnAuth(strResource.c_str(), szUser, szPassword);
    // The callback may fill the buffer to its last byte.
    szPassword[SANE_MAX_PASSWORD_LEN - 1] = '\0';
    m_password = std::string(szPassword);
    // A plain memset could be left out by the compiler, since the buffer is not read again.
    explicit_bzero(szPassword, sizeof szPassword);
    return true;
}

// Asks at most once per call. With no password it asks, then lists once; with a known one that is
// refused it asks and lists a second time. A refusal after that ends the call.
SANE_Status CSaneDevice::ListMailbox(std::vector<std::string>& astrNames, bool bMayAsk)
{
    bool bAsked = false;
    if (!m_password) {
        if (!bMayAsk || !AskPassword())
            return SANE_STATUS_ACCESS_DENIED;
        bAsked = true;
    }
    SANE_Status status = ListOnce(astrNames);
    if (status == SANE_STATUS_ACCESS_DENIED && !bAsked && bMayAsk && AskPassword())
        status = ListOnce(astrNames);
    if (status == SANE_STATUS_ACCESS_DENIED) {
        DebugLogError("%s the server refused the login of %s.", "SANE backend:", Resource().c_str());
        // Forgotten so that the next listing asks again instead of repeating the refused one.
        m_password.reset();
    }
    return status;
}

SANE_Status CSaneDevice::ListOnce(std::vector<std::string>& astrNames)
{
    astrNames.clear();
    ConfigureClient();
    if (m_client.FindFirst()) {
        BOOL bMore = TRUE;
        while (bMore) {
            // FindStep moves to an entry and tells whether more follow, so the last entry is
            // handled with bMore already FALSE; continue goes back to that test.
            bMore = m_client.FindStep();
            if (m_client.IsDirectory())
                continue;
            const std::string strName = m_client.GetFileName();
            if (!IsOfferedName(strName)) {
                DebugLogError("%s a document name with control characters, a path or too long is passed over.",
                              "SANE backend:");
                continue;
            }
            if (astrNames.size() < kMaxDocuments)
                astrNames.push_back(strName);
        }
    }
    m_client.FindEnd();
    // An empty mailbox and a failed listing can both leave no names; this tells them apart. Names
    // read before a failure stay in astrNames, so callers use them only on SANE_STATUS_GOOD.
    if (m_client.LastListingFailed())
        return FailureStatus(m_client.LastError());
    m_bListed = true;
    return SANE_STATUS_GOOD;
}

SANE_Status CSaneDevice::Control(int nOption, SANE_Action action, void* pValue, SANE_Int* pInfo)
{
    const CBusy busy(*this);
    // Set before the checks so that each return leaves it defined.
    if (pInfo != nullptr)
        *pInfo = 0;
    const SANE_Option_Descriptor* pDescriptor = m_options.Descriptor(nOption);
    if (pDescriptor == nullptr || pValue == nullptr)
        return SANE_STATUS_INVAL;
    if (!SANE_OPTION_IS_ACTIVE(pDescriptor->cap))
        return SANE_STATUS_INVAL;
    if (action == SANE_ACTION_SET_VALUE) {
        if (!SANE_OPTION_IS_SETTABLE(pDescriptor->cap))
            return SANE_STATUS_INVAL;
        // Between pages a change is allowed; a new mailbox or document then ends the transfer.
        if (m_ePhase == EPhase::Reading)
            return SANE_STATUS_DEVICE_BUSY;
        return SetOption(nOption, pValue, pInfo);
    }
    if (action != SANE_ACTION_GET_VALUE)
        return SANE_STATUS_INVAL;

    auto putWord = [pValue](SANE_Word n) { *static_cast<SANE_Word*>(pValue) = n; };
    auto putText = [pValue, pDescriptor](const std::string& strText) {
        const auto nRoom = static_cast<std::size_t>(pDescriptor->size);
        // Longer text is cut to leave room for the terminator: with a size of 8, "Mailbox" just
        // fits.
        const std::size_t nCopy = std::min(strText.size(), nRoom - 1);
        std::memcpy(pValue, strText.data(), nCopy);
        static_cast<char*>(pValue)[nCopy] = '\0';
    };
    switch (nOption) {
    case kOptCount: putWord(kOptionCount); break;
    case kOptSource: putText("Mailbox"); break;
    case kOptMailbox: putWord(m_options.Mailbox()); break;
    case kOptDocument: putText(m_options.ChosenDocument()); break;
    case kOptDelete: putWord(m_options.DeleteAfterTransfer() ? SANE_TRUE : SANE_FALSE); break;
    case kOptMode: putText(m_options.Mode()); break;
    case kOptResolution: putWord(m_options.Resolution()); break;
    default: return SANE_STATUS_INVAL;
    }
    return SANE_STATUS_GOOD;
}

SANE_Status CSaneDevice::SetOption(int nOption, void* pValue, SANE_Int* pInfo)
{
    switch (nOption) {
    case kOptMailbox: {
        const SANE_Word nMailbox = *static_cast<const SANE_Word*>(pValue);
        if (!m_options.IsMailboxInRange(nMailbox))
            return SANE_STATUS_INVAL;
        const int nPrevious = m_options.Mailbox();
        const std::optional<std::string> previousPassword = m_password;
        m_options.SetMailbox(nMailbox);
        // Choosing the same number again keeps the password and reads the list anew.
        if (nMailbox != nPrevious)
            m_password = SavedPassword();
        std::vector<std::string> astrNames;
        const SANE_Status status = ListMailbox(astrNames, true);
        if (status != SANE_STATUS_GOOD) {
            // The mailbox stays the one before, with what opened it.
            m_options.SetMailbox(nPrevious);
            // From mailbox 3 to 5, a failure brings back 3 and its password. Setting 3 again keeps
            // the password through an I/O error but drops it on a refusal, since it is the one
            // just refused.
            m_password = status == SANE_STATUS_ACCESS_DENIED && nMailbox == nPrevious ? std::nullopt : previousPassword;
            return status;
        }
        // Only after the listing has succeeded, so a failed change leaves a transfer between pages
        // open.
        EndTransfer();
        m_options.SetDocuments(astrNames);
        if (pInfo != nullptr)
            *pInfo = SANE_INFO_RELOAD_OPTIONS;
        return SANE_STATUS_GOOD;
    }
    case kOptDocument: {
        const char* pszName = static_cast<const char*>(pValue);
        // Bounded by the option's size, as the frontend's text may lack a terminator.
        const std::size_t nLength =
            strnlen(pszName, static_cast<std::size_t>(m_options.Descriptor(kOptDocument)->size));
        const int nIndex = m_options.FindDocument(std::string(pszName, nLength));
        if (nIndex < 0)
            return SANE_STATUS_INVAL;
        EndTransfer();
        m_options.ChooseDocument(nIndex);
        return SANE_STATUS_GOOD;
    }
    case kOptDelete: {
        const SANE_Word nValue = *static_cast<const SANE_Word*>(pValue);
        if (nValue != SANE_TRUE && nValue != SANE_FALSE)
            return SANE_STATUS_INVAL;
        // FinishPage reads this at the last page, so a change between pages still applies to the
        // document at hand.
        m_options.SetDeleteAfterTransfer(nValue == SANE_TRUE);
        return SANE_STATUS_GOOD;
    }
    default: return SANE_STATUS_INVAL;
    }
}
