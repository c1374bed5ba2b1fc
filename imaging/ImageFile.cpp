/*
 * Keeps the model of an image that derived classes fill through SetModel and SetDescription, and
 * prepares buffers for their region reads. PrepareRegion joins the two: it gives the buffer the
 * image's format and answers which part of the region the image really covers.
 */
#include "imaging/ImageFile.h"

#include "imaging/ImageException.h"

#include <algorithm>

namespace kv::imaging {

// The defaults are stored apart from m_resolution because SetModel overwrites the latter.
CImageFile::CImageFile(int32_t nDefaultX, int32_t nDefaultY)
    : m_resolution{nDefaultX, nDefaultY}, m_nDefaultX(nDefaultX), m_nDefaultY(nDefaultY)
{ }

CImageFile::~CImageFile() = default;

void CImageFile::GetBounds16(ImageBounds& bounds) const
{
    // A side of 40000 is reported as 32767.
    auto clamp16 = [](int32_t n) { return std::clamp<int32_t>(n, -32768, 32767); };
    bounds = {clamp16(m_bounds.nLeft), clamp16(m_bounds.nTop), clamp16(m_bounds.nRight), clamp16(m_bounds.nBottom)};
}

int32_t CImageFile::RowBytes(int32_t nWidth, int32_t nType) const
{
    return static_cast<int32_t>(RowBytesOf(nWidth, nType));
}

int32_t CImageFile::BitsPerSample(int32_t nType) const
{
    return BitsPerSampleOf(nType);
}

int32_t CImageFile::SamplesPerPixel(int32_t nType) const
{
    return SamplesPerPixelOf(nType);
}

void CImageFile::SetModel(int32_t nWidth, int32_t nHeight, int32_t nPixelType, const Resolution& resolution,
                          std::shared_ptr<const ColorTable> pColorTable)
{
    m_bounds = {0, 0, nWidth, nHeight};
    // The stored type can differ from the one passed in, since MakeImageFormat turns Rgb32 into
    // Rgb24.
    m_format = MakeImageFormat(nPixelType, nWidth, std::move(pColorTable));
    m_resolution = resolution;
}

void CImageFile::SetDescription(std::string strText, uint16_t nLength)
{
    m_strDescription = std::move(strText);
    m_nDescriptionLength = nLength;
}

void CImageFile::ClearDescription()
{
    m_strDescription.clear();
    m_nDescriptionLength = 0;
}

CImageFile::ClipResult CImageFile::PrepareRegion(CImageBuffer& buffer) const
{
    const ImageRegion& region = buffer.GetRegion();
    ImageFormat format = m_format;
    const int64_t nRowBytes = RowBytesOf(region.Width(), m_format.nPixelType);
    // Checked on the 64-bit value, before it is narrowed for the format.
    if (nRowBytes > static_cast<int64_t>(kMaxBlockBytes)) {
        throw std::bad_alloc();
    }
    format.nRowBytes = static_cast<int32_t>(nRowBytes);
    // Done before clipping, so the buffer has its format and pixels even when the region misses
    // the image.
    buffer.SetFormat(format);

    ClipResult clip;
    const int64_t x0 = std::max<int32_t>(region.nLeft, 0);
    const int64_t y0 = std::max<int32_t>(region.nTop, 0);
    // A region from -10 to 50 on an image 40 wide gives x0 = 0, a width of 40 and, below, a
    // destination column of 10. Buffer pixels outside the clip are not written here.
    const int64_t w = std::min<int64_t>(region.nRight, m_bounds.nRight) - x0;
    const int64_t h = std::min<int64_t>(region.nBottom, m_bounds.nBottom) - y0;
    if (w <= 0 || h <= 0) {
        return clip;
    }
    clip.nX0 = static_cast<int32_t>(x0);
    clip.nY0 = static_cast<int32_t>(y0);
    clip.nWidth = static_cast<int32_t>(w);
    clip.nHeight = static_cast<int32_t>(h);
    clip.nDestX = static_cast<int32_t>(x0 - region.nLeft);
    clip.nDestY = static_cast<int32_t>(y0 - region.nTop);
    return clip;
}

}  // namespace kv::imaging
