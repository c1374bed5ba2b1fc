#include "twain/FileXferWriter.h"

#include "log/DebugLog.h"
#include "platform/Environment.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

bool IsFileXferFormat(TW_UINT16 wFormat)
{
    return std::find(std::begin(kFileXferFormats), std::end(kFileXferFormats), wFormat) != std::end(kFileXferFormats);
}

bool WriteFileReplacing(const std::string& strName, const std::function<bool(int fd)>& fnWrite)
{
    if (strName.empty() || strName.back() == '/')
        return false;
    const std::string::size_type nSlash = strName.find_last_of('/');
    const std::string strFolder = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : strName.substr(0, nSlash);
    const std::string strBase = nSlash == std::string::npos ? strName : strName.substr(nSlash + 1);
    // mkostemp creates the file exclusively (a name that exists, a link included, is never
    // opened) with mode 0600.
    std::string strTemp = strFolder + "/." + strBase + ".XXXXXX";
    std::vector<char> temp(strTemp.begin(), strTemp.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        DebugLogError("%s cannot create a file in %s (errno %d).", "WriteFileReplacing()", strFolder.c_str(), errno);
        return false;
    }
    strTemp = temp.data();
    bool bWritten = false;
    try {
        bWritten = fnWrite(fd);
    } catch (...) {
        bWritten = false;
    }
    const bool bClosed = ::close(fd) == 0;
    // rename replaces the name itself: a link at the name is replaced, never followed.
    if (!bWritten || !bClosed || ::rename(strTemp.c_str(), strName.c_str()) != 0) {
        DebugLogError("%s %s not written (errno %d).", "WriteFileReplacing()", strName.c_str(), errno);
        ::unlink(strTemp.c_str());
        return false;
    }
    return true;
}

namespace {

// A folder that is the user's own: a real folder (not a link), owned by the user, that no
// one else can write.
bool IsOwnFolder(const std::string& strFolder)
{
    struct stat st { };
    return ::lstat(strFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string DefaultFileXferFolder()
{
    const std::string strRuntime = kv::platform::GetEnv("XDG_RUNTIME_DIR");
    if (!strRuntime.empty() && strRuntime.front() == '/') {
        const std::string strFolder = strRuntime + "/korvel";
        if (::mkdir(strFolder.c_str(), 0700) != 0 && errno != EEXIST) {
            DebugLogError("%s cannot create %s (errno %d).", "DefaultFileXferFolder()", strFolder.c_str(), errno);
        } else if (IsOwnFolder(strFolder)) {
            return strFolder;
        }
    }
    const std::string strUser = kv::platform::UserDir();
    kv::platform::MakeDirectories(strUser, 0700);
    return strUser;
}
