// The staged copy of a mailbox document in the save folder. It is created exclusively,
// without following a link at its name, and from then on reached only through the descriptor
// it was created with, so whatever another user puts at its name later is never read or
// written. Its name is removed through a descriptor of the folder, and only while the name
// still stands for this very file.
#pragma once

#include "imaging/DiskFile.h"

#include <memory>
#include <string>

class CStagedFile : public kv::imaging::CDiskFile {
public:
    // Creates strName in strFolder (or "name (n).ext" beside an existing entry), mode 0600,
    // open for reading and writing. nullptr with errno set when none could be created.
    static std::unique_ptr<CStagedFile> CreateUnique(const std::string& strFolder, const std::string& strName);
    ~CStagedFile() override;
    CStagedFile(const CStagedFile&) = delete;
    CStagedFile& operator=(const CStagedFile&) = delete;

    // Unlinks the name from the folder when it still names this file; a name that another
    // process has taken over is left alone. A failed unlink throws CImageFileException.
    void Remove() override;
    // The name inside the save folder.
    const std::string& FileName() const { return m_strName; }

private:
    CStagedFile(const std::string& strFolder, int fdFolder, std::string strName, int fd);

    int m_fdFolder;
    std::string m_strName;
    bool m_bRemoved = false;
};
