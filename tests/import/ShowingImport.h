// Opening a document as the session does: a failure of the page source is shown to the user.
#pragma once

#include "import/PageSource.h"
#include "mailbox/MailboxClient.h"
#include "ui/MailboxErrorBox.h"

#include <string>

namespace kv::test {

inline BOOL OpenShown(CPageSource& source, CMailboxClient& client, const std::string& strSaveFolder)
{
    const BOOL bOpened = source.OpenCurrentFile(client, strSaveFolder);
    if (!bOpened)
        kv::ui::ShowMailboxError(source.LastError());
    return bOpened;
}

}  // namespace kv::test
