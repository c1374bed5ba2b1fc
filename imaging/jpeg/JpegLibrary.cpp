// Library start and stop, the class registries and the objects' factories.
#include "JpegCodec.h"
#include "JpegErrors.h"
#include "JpegLossless.h"
#include "YccTables.h"

#include <cstring>
#include <new>

namespace kv::jpeg {
namespace {

struct LibraryState {
    int nStartCount = 0;
    std::array<uint8_t, 768> rangeLimit{};
    std::unique_ptr<CBandBuffer> pLosslessRows;
};

LibraryState& Library()
{
    static LibraryState s_state;
    return s_state;
}

struct CodecClass {
    int32_t nKind;
    const char* pszTag;
};

// The codec class registry: the abstract codec and the two file formats.
constexpr CodecClass kCodecClasses[] = {{kCodecAbstract, nullptr}, {kCodecJfif, "JFIF"}, {kCodecDizi, "DIZI"}};
// The image description registry.
constexpr int32_t kImageClasses[] = {kImageAbstract, kImageSeparate, kImagePlane, kImagePixel};

bool CodecKindRegistered(int32_t nKind)
{
    for (const CodecClass& cls : kCodecClasses)
        if (cls.nKind == nKind)
            return true;
    return false;
}

}  // namespace

bool JpegStartLibrary(int32_t nLosslessOption)
{
    LibraryState& lib = Library();
    ++lib.nStartCount;
    if (lib.nStartCount > 1)
        return true;
    if (YccTablesAcquire() == nullptr)
        return JpegFail(kJpegErrNoMemory);
    if (nLosslessOption == 1) {
        lib.pLosslessRows.reset(new (std::nothrow) CBandBuffer(kMaxComponents, kLosslessRowWidth, 2));
        if (!lib.pLosslessRows)
            return JpegFail(kJpegErrNoMemory);
    }
    for (int i = 0; i < 256; ++i) {
        lib.rangeLimit[static_cast<size_t>(i)] = 0;
        lib.rangeLimit[static_cast<size_t>(256 + i)] = static_cast<uint8_t>(i);
        lib.rangeLimit[static_cast<size_t>(512 + i)] = 255;
    }
    return true;
}

void JpegStopLibrary()
{
    LibraryState& lib = Library();
    if (lib.nStartCount <= 0)
        return;
    if (--lib.nStartCount == 0) {
        lib.pLosslessRows.reset();
        YccTablesRelease();
    }
}

int32_t JpegStartCount() { return Library().nStartCount; }

const uint8_t* JpegRangeLimit() { return Library().rangeLimit.data(); }

CBandBuffer* JpegLosslessRows() { return Library().pLosslessRows.get(); }

const char* JpegClassTag(int32_t nKind)
{
    for (const CodecClass& cls : kCodecClasses)
        if (cls.nKind == nKind)
            return cls.pszTag;
    return nullptr;
}

CBandBuffer::CBandBuffer(int32_t nPlanes, int32_t nWidth, int32_t nHeight)
    : m_nPlanes(nPlanes), m_nWidth(nWidth), m_nHeight(nHeight),
      m_vecStorage(static_cast<size_t>(nPlanes) * static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight))
{
    for (int i = 0; i < nPlanes && i < kMaxComponents; ++i)
        m_pPlanes[i] = m_vecStorage.data() + static_cast<size_t>(i) * static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight);
}

CJpegCodecPtr JpegCreateCodec(int32_t nKind)
{
    if (Library().nStartCount <= 0) {
        JpegFail(kJpegErrNotStarted);
        return nullptr;
    }
    if (!CodecKindRegistered(nKind)) {
        JpegFail(kJpegErrWrongFormat);
        return nullptr;
    }
    CJpegCodecPtr pCodec(new (std::nothrow) CJpegCodec);
    if (!pCodec) {
        JpegFail(kJpegErrNoMemory);
        return nullptr;
    }
    pCodec->m_nKind = nKind;
    for (int i = 0; i < kMaxComponents; ++i)
        pCodec->m_components[static_cast<size_t>(i)].wId = static_cast<uint16_t>(i + 1);
    return pCodec;
}

bool JpegChangeKind(CJpegCodec& codec, int32_t nKind)
{
    if (!CodecKindRegistered(nKind))
        return JpegFail(kJpegErrWrongFormat);
    codec.m_nKind = nKind;
    return true;
}

CJpegImagePtr JpegCreateImage(int32_t nKind)
{
    if (Library().nStartCount <= 0) {
        JpegFail(kJpegErrNotStarted);
        return nullptr;
    }
    bool bKnown = false;
    for (int32_t nClass : kImageClasses)
        bKnown = bKnown || nClass == nKind;
    if (!bKnown) {
        JpegFail(kJpegErrWrongFormat);
        return nullptr;
    }
    CJpegImagePtr pImage(new (std::nothrow) CJpegImage(nKind));
    if (!pImage)
        JpegFail(kJpegErrNoMemory);
    return pImage;
}

}  // namespace kv::jpeg
