// What the source's dialogs ask of their session. A dialog says what the user did ("this
// window was here", "this login was entered", "files go to this folder"); how the session
// keeps it is the session's business, so no dialog writes the settings itself.
#pragma once

#include "mailbox/MailboxError.h"
#include "platform/WinTypes.h"
#include "resources/WinDefs.h"
#include "settings/ScannerRecord.h"
#include "ui/dialogs/TrustScanner.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The one saved window centre that every dialog of the source opens on and leaves behind.
class CWindowPlacement {
public:
    virtual ~CWindowPlacement() = default;
    // The saved centre; (-1, -1) while there is none.
    virtual POINT SavedWindowCenter() const = 0;
    virtual void RememberWindowCenter(POINT ptCenter) = 0;
};

// The login dialog's session.
class CLoginDlgSession : public virtual CWindowPlacement {
public:
    // The highest mailbox number a login may name.
    virtual int MaxBoxNo() const = 0;
    // The login the user entered, kept even when it then fails or is cancelled; the mailbox
    // client is made ready to try it.
    virtual void RememberLogin(int nBoxNo, const std::string& strPassword, BOOL bSavePassword) = 0;
    // After a failed attempt: whether the user was asked to trust the scanner's certificate
    // and what they answered (see ui/dialogs/TrustScanner.h).
    virtual ETrustAnswer OfferToTrustScanner(const CMailboxError& error, HWND hWnd)
    {
        (void)error;
        (void)hWnd;
        return ETrustAnswer::NotAsked;
    }
};

// The scanner list and scanner settings dialogs' session: the registered scanners, kept at
// once, and the list's column widths.
class CScannerListDlgSession : public virtual CWindowPlacement {
public:
    virtual const std::vector<CScannerRecord>& Scanners() const = 0;
    // True when a record other than the one at nSkip has that server.
    virtual BOOL IsServerRegistered(std::string_view strServer, int nSkip) const = 0;
    virtual void AddScanner(std::string_view strServer, std::string_view strName) = 0;
    virtual void EditScanner(int nIndex, std::string_view strServer, std::string_view strName) = 0;
    virtual void DeleteScanner(int nIndex) = 0;
    // The protection of the record's connection.
    virtual void SetScannerSecurity(int nIndex, EScannerSecurity eSecurity) = 0;
    // Name and server columns.
    virtual std::array<int, 2> ScannerColumnWidths() const = 0;
    virtual void RememberScannerColumnWidths(const std::array<int, 2>& anWidths) = 0;
};

// What the mailbox window keeps between uses: the save folder, the file list's column widths
// and the window centre; and the mailbox number it shows.
class CMainDlgPreferences : public virtual CWindowPlacement {
public:
    // The folder that receives downloaded documents; empty for the temporary folder.
    virtual std::string SaveFolder() const = 0;
    virtual void ChooseSaveFolder(const std::string& strFolder) = 0;
    virtual int MailboxNumber() const = 0;
    // Name, Date/Time and Size columns.
    virtual std::array<int, 3> FileColumnWidths() const = 0;
    virtual void RememberFileColumnWidths(const std::array<int, 3>& anWidths) = 0;
    // The window's size (width, height in pixels; -1 for the template's size).
    virtual std::array<int, 2> WindowSize() const = 0;
    virtual void RememberWindowSize(const std::array<int, 2>& anSize) = 0;
};
