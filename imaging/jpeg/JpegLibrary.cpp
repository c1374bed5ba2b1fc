// Library start and stop, the class registries and the objects' factories.
#include "imaging/jpeg/JpegCodec.h"
#include "imaging/jpeg/JpegErrors.h"

#include <atomic>
#include <cstring>
#include <new>

namespace kv::jpeg {
namespace {

// The only state the library keeps for the process: how often it was started.  A plain
// counter without a destructor, so an object still alive while the process exits can
// stop the library safely; the colour tables are compile-time constants and every decoder
// owns its working buffers.
constinit std::atomic<int32_t> g_nStartCount{0};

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

bool JpegStartLibrary(int32_t /*nLosslessOption*/)
{
    // The lossless rows are a buffer of each decoder, so the option needs nothing here.
    g_nStartCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void JpegStopLibrary()
{
    int32_t nCount = g_nStartCount.load(std::memory_order_relaxed);
    while (nCount > 0 && !g_nStartCount.compare_exchange_weak(nCount, nCount - 1, std::memory_order_relaxed)) { }
}

int32_t JpegStartCount()
{
    return g_nStartCount.load(std::memory_order_relaxed);
}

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
        m_pPlanes[i] =
            m_vecStorage.data() + static_cast<size_t>(i) * static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight);
}

CJpegCodecPtr JpegCreateCodec(int32_t nKind)
{
    if (JpegStartCount() <= 0)
        JpegFail(kJpegErrNotStarted);
    if (!CodecKindRegistered(nKind))
        JpegFail(kJpegErrWrongFormat);
    CJpegCodecPtr pCodec(new (std::nothrow) CJpegCodec);
    if (!pCodec)
        JpegFail(kJpegErrNoMemory);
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
    if (JpegStartCount() <= 0)
        JpegFail(kJpegErrNotStarted);
    bool bKnown = false;
    for (int32_t nClass : kImageClasses)
        bKnown = bKnown || nClass == nKind;
    if (!bKnown)
        JpegFail(kJpegErrWrongFormat);
    CJpegImagePtr pImage(new (std::nothrow) CJpegImage(nKind));
    if (!pImage)
        JpegFail(kJpegErrNoMemory);
    return pImage;
}

}  // namespace kv::jpeg
