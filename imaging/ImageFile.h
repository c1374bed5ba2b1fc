// The abstract image: a picture read from (or written to) a file, region by region.
#pragma once

#include "imaging/ImageBuffer.h"
#include "imaging/ImageModel.h"
#include "imaging/UnifiedFile.h"

#include <cstdint>
#include <string>

namespace kv::imaging {

enum ImageFormatKind : int32_t { kFormatKindAbstract = -1, kFormatKindTiff = 1, kFormatKindJpeg = 2 };

// The largest width or height of an image the model describes: GetBounds16, and the callers
// that size their output from it, hold 16-bit coordinates.
inline constexpr int32_t kMaxModelSide = 32767;

class CImageFile {
public:
    // nDefaultX/Y: the resolution to assume (16.16 dpi) until a file says otherwise.
    CImageFile(int32_t nDefaultX, int32_t nDefaultY);
    CImageFile(const CImageFile&) = delete;
    CImageFile& operator=(const CImageFile&) = delete;
    virtual ~CImageFile();

    virtual int32_t FormatKind() const { return kFormatKindAbstract; }
    // The caller always owns the file; the flag is kept for callers that set it.
    virtual void SetFileShared(bool bShared) { m_bFileShared = bShared; }
    virtual int64_t DataSize() const { return m_nDataSize; }
    virtual void GetBounds(ImageBounds& bounds) const { bounds = m_bounds; }
    // The bounds with each coordinate clamped to -32768..32767.
    virtual void GetBounds16(ImageBounds& bounds) const;
    virtual void GetResolution(Resolution& resolution) const { resolution = m_resolution; }
    virtual void GetFormat(ImageFormat& format) const { format = m_format; }
    virtual int32_t RowBytes(int32_t nWidth, int32_t nType) const;
    virtual int32_t BitsPerSample(int32_t nType) const;
    virtual int32_t SamplesPerPixel(int32_t nType) const;
    virtual void SetOption(int32_t nValue) { m_nOption = nValue; }
    // Binds the image to the file (kept by reference; the file must outlive its use here)
    // and fills the model.  The file's open and buffered state is restored.
    virtual void ReadHeader(CUnifiedFile& file) = 0;
    // Fills the buffer with its region of the image.
    virtual void ReadRegion(CImageBuffer& buffer) = 0;

    CUnifiedFile* File() const { return m_pFile; }
    bool FileShared() const { return m_bFileShared; }
    int64_t DataOffset() const { return m_nDataOffset; }
    int64_t BaseOffset() const { return m_nBaseOffset; }
    void SetBaseOffset(int64_t nOffset) { m_nBaseOffset = nOffset; }
    int32_t Option() const { return m_nOption; }
    const std::string& Description() const { return m_strDescription; }
    // Length of the description as the file gave it, terminating 0 included; 0 when none.
    uint16_t DescriptionLength() const { return m_nDescriptionLength; }
    int32_t DefaultResolutionX() const { return m_nDefaultX; }
    int32_t DefaultResolutionY() const { return m_nDefaultY; }

protected:
    // Sets bounds (0, 0, width, height), the format of the pixel type, and the resolution.
    void SetModel(int32_t nWidth, int32_t nHeight, int32_t nPixelType, const Resolution& resolution,
                  std::shared_ptr<const ColorTable> pColorTable);
    void SetDescription(std::string strText, uint16_t nLength);
    void ClearDescription();
    // The clipped copy of a buffer region against the image bounds.
    struct ClipResult {
        int32_t nX0 = 0;      // first image column copied
        int32_t nY0 = 0;      // first image row copied
        int32_t nWidth = 0;   // columns copied (0 when nothing is copied)
        int32_t nHeight = 0;  // rows copied
        int32_t nDestX = 0;   // buffer column of the first copied pixel
        int32_t nDestY = 0;   // buffer row of the first copied row
    };
    // Clips the buffer's region and sets its format to the image's with the region's bytes
    // per row.
    ClipResult PrepareRegion(CImageBuffer& buffer) const;

    CUnifiedFile* m_pFile = nullptr;
    bool m_bFileShared = false;
    int64_t m_nDataSize = 0;
    int64_t m_nDataOffset = 0;
    int64_t m_nBaseOffset = 0;
    ImageFormat m_format;
    Resolution m_resolution;
    ImageBounds m_bounds;
    int32_t m_nOption = 0;
    std::string m_strDescription;
    uint16_t m_nDescriptionLength = 0;

private:
    int32_t m_nDefaultX;
    int32_t m_nDefaultY;
};

}  // namespace kv::imaging
