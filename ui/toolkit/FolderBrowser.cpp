#include "ui/toolkit/FolderBrowser.h"

#include "ui/toolkit/QtTranslations.h"
#include "ui/toolkit/Wnd.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

bool BrowseForSaveFolder(CWnd* pOwner, const std::string& strTitle, std::string& strFolder)
{
    // The shell's buffers hold 260 bytes: a longer preselection is cut.
    std::string strPreselect = strFolder.substr(0, MAX_PATH - 1);
    // The chooser's own texts (its caption, buttons and labels) in the source's language.
    kv::ui::MatchQtTranslations();
    QFileDialog dialog(pOwner != nullptr ? pOwner->Widget() : nullptr, QString::fromStdString(strTitle));
    dialog.setObjectName("kvFolderBrowser");
    dialog.setFileMode(QFileDialog::Directory);
    // Qt's own dialog: the same on every desktop, and it honours the preselection.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    const QFileInfo preselect(QString::fromStdString(strPreselect));
    if (!strPreselect.empty() && preselect.isDir()) {
        dialog.setDirectory(preselect.absoluteFilePath());
    } else {
        dialog.setDirectory(QDir::home());
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    const QFileInfo info(chosen.first());
    if (!info.isDir()) {
        // Not a folder of the file system: the shell's empty message box.
        if (pOwner != nullptr)
            pOwner->MessageBox("", nullptr, MB_OK);
        return false;
    }
    strFolder = QDir::toNativeSeparators(info.absoluteFilePath()).toStdString();
    return true;
}
