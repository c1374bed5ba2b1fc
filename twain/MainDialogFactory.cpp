// The visible mailbox window. Until the mailbox dialog joins the build there is none, and a
// request for a visible window fails as a window that cannot be created.
#include "twain/MainWindow.h"

std::unique_ptr<CMainWindow> CreateMainDialog(CDataSource&)
{
    return nullptr;
}
