// Error codes of the JPEG codec core.
//
// A codec or stream call that fails throws kv::imaging::CImageException with one of these
// codes, the exception every other part of the image library throws; nothing is recorded
// anywhere, so codec objects on different threads never see each other's failures.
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

// Throws CImageException(nCode).  Declared to answer bool so that a failing call of a
// function answering success or failure reads `return JpegFail(code);`.
[[noreturn]] bool JpegFail(int32_t nCode);

}  // namespace kv::jpeg
