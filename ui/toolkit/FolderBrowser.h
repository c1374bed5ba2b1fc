// The folder browser: Qt's directory chooser, showing folders of the file system only.
#pragma once

#include <string>

class CWnd;

// Shows the chooser owned by pOwner with the folder preselected (a folder that does not
// exist selects nothing); on a choice replaces the folder with the chosen path and answers
// true, on cancel leaves it and answers false.
bool BrowseForSaveFolder(CWnd* pOwner, const std::string& strTitle, std::string& strFolder);
