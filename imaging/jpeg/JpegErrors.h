// Error codes of the JPEG codec core and its last-error record.
//
// Every codec call answers success (true) or failure (false); a failure first records its
// code here, where the caller reads it back with JpegLastError().
#pragma once

#include <cstdint>

namespace kv::jpeg {

enum JpegErrorCode : int32_t {
    kJpegErrUndefined = 10000,
    kJpegErrNotImplemented = 10001,
    kJpegErrWrongFormat = 10002,
    kJpegErrNoMemory = 10003,
    kJpegErrNoReadBuffer = 10004,
    kJpegErrCannotOpen = 10005,
    kJpegErrCannotSeek = 10006,
    kJpegErrCannotFlush = 10007,
    kJpegErrCannotRead = 10008,
    kJpegErrCannotWrite = 10009,
    kJpegErrSampling = 10010,
    kJpegErrImageFormat = 10011,
    kJpegErrStream = 10012,
    kJpegErrImageSize = 10013,
    kJpegErrRegionSize = 10014,
    kJpegErrProcess = 10015,
    kJpegErrQuantId = 10016,
    kJpegErrQuantValue = 10017,
    kJpegErrHuffmanId = 10018,
    kJpegErrPredictor = 10019,
    kJpegErrColorSpace = 10020,
    kJpegErrTooLarge = 10021,
    kJpegErrNotJpeg = 10022,
    kJpegErrArithmetic = 10023,
    kJpegErrBadStream = 10024,
    kJpegErrJfifVersion = 10025,
    kJpegErrUnsupportedProcess = 10026,
    kJpegErrQuantPrecision = 10027,
    kJpegErrTooManyCodes = 10028,
    kJpegErrSamplePrecision = 10029,
    kJpegErrTooManyComponents = 10030,
    kJpegErrComponentCount = 10031,
    kJpegErrBadHuffmanCode = 10032,
    kJpegErrUnknownKind = 10033,
    kJpegErrRestartMarker = 10034,
    kJpegErrDataFormat = 10038,
    kJpegErrCommentTooLong = 10039,
    kJpegErrProcessKind = 10040,
    kJpegErrCannotShrink = 10041,
    kJpegErrRestartInterval = 10042,
    kJpegErrRestartTooLarge = 10043,
    kJpegErrHeightZero = 10045,
    kJpegErrDnl = 10046,
    kJpegErrNoTables = 10051,
    kJpegErrNotStarted = 10052,
    kJpegErrAppMarker = 10058,
};

// Stores the code as the last error and passes it to the error hook.  Returns false so that
// a failing call can end with `return JpegFail(code);`.
bool JpegFail(int32_t nCode);

// The most recent failure's code; 10000 until the first failure, never reset on success.
int32_t JpegLastError();

}  // namespace kv::jpeg
