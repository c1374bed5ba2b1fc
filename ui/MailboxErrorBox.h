// Presenting the failures that the mailbox client and the page import hand back: a message box
// with the error's text, owned by hWnd or by the application, captioned with the application's
// name; the stop icon, or the exclamation mark for the file layer's own reports.
#pragma once

#include "mailbox/MailboxError.h"
#include "platform/MessageBox.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace kv::ui {

// Shows nothing for no error.
inline void ShowMailboxError(const CMailboxError& error, HWND hWnd = nullptr)
{
    if (!error)
        return;
    const std::string strText = kv::mailbox::MailboxErrorText(error);
    const std::string strCaption = kv::res::LoadResString(IDS_APP_NAME);
    const UINT uIcon = error.m_condition == EMailboxCondition::LocalFile ? MB_ICONEXCLAMATION : MB_ICONSTOP;
    ::MessageBox(hWnd, strText.c_str(), strCaption.empty() ? nullptr : strCaption.c_str(), MB_OK | uIcon);
}

}  // namespace kv::ui
