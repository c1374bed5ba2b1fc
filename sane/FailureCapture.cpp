#include "sane/FailureCapture.h"

#include "log/DebugLog.h"
#include "platform/inet/InternetException.h"

#include <algorithm>

namespace {
// Texts kept per operation; a hostile server cannot make the list grow without bound.
constexpr std::size_t kMaxTexts = 16;
}  // namespace

CFailureCapture::CFailureCapture()
    : m_diversion([this](HWND, const std::string& strText, const std::string&, UINT uType) {
          DebugLogError("%s %s", "SANE backend:", strText.c_str());
          if (m_astrTexts.size() < kMaxTexts) m_astrTexts.push_back(strText);
          return kv::platform::CancelMessageBoxButton(uType);
      })
{
}

bool CFailureCapture::LoginRefused() const
{
    // The client shows the built-in text of the refused login as it is.
    const std::string strRefused = InternetErrorText(ERROR_INTERNET_INCORRECT_PASSWORD);
    return std::find(m_astrTexts.begin(), m_astrTexts.end(), strRefused) != m_astrTexts.end();
}

SANE_Status CFailureCapture::FailureStatus(const CMailboxError& error) const
{
    if (error) {
        DebugLogError("%s %s", "SANE backend:", kv::mailbox::MailboxErrorText(error).c_str());
        return error.m_condition == EMailboxCondition::Internet && error.m_dwError == ERROR_INTERNET_INCORRECT_PASSWORD
                   ? SANE_STATUS_ACCESS_DENIED
                   : SANE_STATUS_IO_ERROR;
    }
    return FailureStatus();
}

SANE_Status CFailureCapture::FailureStatus() const
{
    return LoginRefused() ? SANE_STATUS_ACCESS_DENIED : SANE_STATUS_IO_ERROR;
}
