// The page source: one mailbox document staged in the save folder, walked page by page, and
// each page produced in the form a transfer needs (packed rows, a native bitmap in global
// memory, a bitmap file). Pages are decoded only when a transfer asks, a band at a time.
#pragma once

#include "imaging/DiskFile.h"
#include "imaging/ImageBuffer.h"
#include "import/ImportProgress.h"
#include "import/PageTiffFile.h"
#include "mailbox/MailboxError.h"
#include "platform/GlobalMemory.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class CMailboxClient;

// TWAIN pixel types of the delivered pages.
inline constexpr int kTwainPixelBW = 0;
inline constexpr int kTwainPixelGray = 1;
inline constexpr int kTwainPixelRgb = 2;

class CPageSource {
public:
    CPageSource();
    ~CPageSource();
    CPageSource(const CPageSource&) = delete;
    CPageSource& operator=(const CPageSource&) = delete;

    void SetProgress(ImportProgressFn fnProgress) { m_fnProgress = std::move(fnProgress); }
    // Runs the download's client calls; without one they are made directly.
    void SetCallRunner(ImportCallRunner fnRunner) { m_fnRunner = std::move(fnRunner); }
    // Pages of more pixels than this are refused when a document is opened.
    void SetMaxPagePixels(int64_t nPixels) { m_nMaxPagePixels = nPixels; }
    // Downloads the client's current file into strSaveFolder, opens it and counts its pages.
    // FALSE (with the staged copy gone) when the document cannot be fetched or read; LastError
    // then says why (the client's own error for a failed download), for the caller to show. A
    // cancel leaves no error.
    BOOL OpenCurrentFile(CMailboxClient& client, const std::string& strSaveFolder);
    const CMailboxError& LastError() const { return m_lastError; }
    // Closes and deletes the staged copy and forgets the pages; clears the counters and the
    // cancel flag.
    void Close();
    BOOL IsOpen() const { return m_pPage != nullptr; }

    int CountPages();
    // Moves to the following page; FALSE (page index back to 0) on the last one.
    BOOL AdvancePage();

    // The current page: -1 / 0 without one.
    int Width() const;
    int Height() const;
    // Bytes of one unpadded row as the transfers deliver it.
    int RowBytes() const;
    int TwainPixelType() const;
    // Bits per pixel of the delivered rows (1, 8 or 24; 0 without a page).
    int DeliveredBits() const;
    int RowsDelivered() const { return m_nRowsDelivered; }
    double XResolution() const;
    double YResolution() const;
    int PageIndex() const { return m_nPageIndex; }
    int PageCount() const { return m_nPageCount; }
    // The staged copy's path (empty without one).
    std::string StagedPath() const;

    // The whole page as a packed device-independent bitmap in a global block (the caller owns
    // it); null without a page or when memory is exhausted.
    HGLOBAL BuildNativeImage();
    // Whole rows, top to bottom, into pBuffer; nLength becomes the bytes written. TRUE while
    // rows remain, FALSE when the block holds the page's last row.
    BOOL CopyRows(void* pBuffer, DWORD& nLength);
    // The whole page as a bitmap file, written to the open descriptor. FALSE when writing
    // failed.
    BOOL WriteBitmapFile(int fd);

    BOOL IsCancelled() const { return m_bCancel; }
    // Back to the current page's first row: every native or file transfer delivers the whole
    // page, also after one that failed part-way.
    void RestartPage() { m_nRowsDelivered = 0; }

    // Delivery of the open document. A transfer that handed the whole current page to the
    // application marks it; the document is delivered only when every one of its pages was
    // marked and none lost rows to data that did not decode.
    void MarkPageDelivered() { m_bPageDelivered = true; }
    bool IsPageDelivered() const;
    bool IsDocumentDelivered() const { return m_bEarlierPagesDelivered && IsPageDelivered(); }

    // The layout of the current page as the transfers deliver it.
    struct PageGeometry {
        int nWidth = 0;
        int nHeight = 0;
        int32_t nModelType = 0;      // the image model's pixel type
        int32_t nDeliveredType = 0;  // palette pages are delivered as Rgb24
        int nRowBytes = 0;           // one unpadded delivered row
        int nBitmapBits = 0;         // bits per pixel in the native image and the bitmap file
        int nStride = 0;             // a bitmap row, padded to four bytes
        int nColors = 0;             // colour table entries of the bitmaps
        bool bJpeg = false;
        std::shared_ptr<const kv::imaging::ColorTable> pPalette;  // palette pages' table
    };

private:
    const PageGeometry& Geometry() const { return m_geometry; }
    // Takes the geometry of the page that ReadHeader has just read.
    void RefreshGeometry();
    // Row nRow from the band buffer, read in bands of up to 8 rows that start at nRow, or
    // end there when bUpward.
    const uint8_t* BandRow(int nRow, bool bUpward);
    // JPEG pages read bottom-up: the decoded strip holding row nRow.
    const uint8_t* StripRow(int nRow);
    // One row in the delivered form: bBitmap gives blue-green-red order for colour.
    void ConvertRow(const uint8_t* pSource, uint8_t* pDest, bool bBitmap) const;
    // Reports row progress; answers true when the user cancelled.
    bool ReportRow(int nDone);
    int Report(int nPercent, int nPhase, int nPage, int nPages);
    // One client call through the runner; true (and the import cancelled) when the user
    // cancelled during it.
    bool RunClientCall(const std::function<void()>& fnCall);
    void DeleteStagedFile();
    void ForgetPage();

    std::unique_ptr<kv::imaging::CDiskFile> m_pStaged;
    std::unique_ptr<CPageTiffFile> m_pPage;
    std::unique_ptr<kv::imaging::CImageBuffer> m_pBand;
    int m_nBandTop = 0;
    int m_nBandRows = 0;
    std::unique_ptr<kv::imaging::CImageBuffer> m_pStripBuffer;
    int m_nCachedStrip = 0;
    int m_nRowsDelivered = 0;
    int m_nPageIndex = 0;
    int m_nPageCount = 0;
    BOOL m_bCancel = FALSE;
    CMailboxError m_lastError;  // why the last OpenCurrentFile failed
    // The current page reached the application whole; every page before it did.
    bool m_bPageDelivered = false;
    bool m_bEarlierPagesDelivered = true;
    // Rows of the current page were delivered blank because they could not be decoded.
    bool m_bRowsLost = false;
    CMailboxClient* m_pClient = nullptr;
    ImportProgressFn m_fnProgress;
    ImportCallRunner m_fnRunner;
    int64_t m_nMaxPagePixels = kv::imaging::kDefaultMaxPagePixels;
    PageGeometry m_geometry;
};

// True when strName can name a file inside a folder: not empty, no '/', no NUL, not "." or "..".
bool IsPlainFileName(const std::string& strName);
// A path in strFolder for strName that names no existing entry: strFolder/strName, or with
// " (n)" before the extension; the file is created empty (mode 0600) so that it is ours.
// Empty when none could be created.
std::string CreateUniqueFile(const std::string& strFolder, const std::string& strName);
// The folder that receives staged copies: strSaveFolder, or the platform's temporary folder
// (TMPDIR, else /tmp) when it is empty, never the root folder.
std::string SaveFolderOrTemp(const std::string& strSaveFolder);
