// Helpers of the JPEG tests: test pictures, streams made by libjpeg-turbo's tools, libjpeg
// as the oracle, and a plain decode through the codec's own calls.
#pragma once

#include "imaging/ImageException.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace kv::jpeg::test {

struct Picture {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nComponents = 0;  // 1 grey, 3 RGB
    std::vector<uint8_t> samples;
};

// A deterministic picture with gradients, edges and texture.
Picture MakePicture(int32_t nWidth, int32_t nHeight, int32_t nComponents, uint32_t nSeed = 1);

// Writes a PGM/PPM file.
void WritePnm(const std::string& strPath, const Picture& picture);

std::vector<uint8_t> ReadFileBytes(const std::string& strPath);
void WriteFileBytes(const std::string& strPath, const std::vector<uint8_t>& bytes);

// A fresh folder below the test temporary folder, removed by the destructor.
class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    const std::string& Path() const { return m_strPath; }
    std::string File(const std::string& strName) const { return m_strPath + "/" + strName; }

private:
    std::string m_strPath;
};

// Points TMPDIR, where the codec makes its spill files, at a folder for its lifetime.
class CTempDirOverride {
public:
    explicit CTempDirOverride(const std::string& strFolder);
    ~CTempDirOverride();
    CTempDirOverride(const CTempDirOverride&) = delete;
    CTempDirOverride& operator=(const CTempDirOverride&) = delete;

private:
    bool m_bHadValue = false;
    std::string m_strOld;
};

// Runs a shell command; answers its exit status.
int RunCommand(const std::string& strCommand);

// Encodes the picture with cjpeg and the given options.
std::vector<uint8_t> EncodeWithCjpeg(const Picture& picture, const std::string& strOptions);

// libjpeg's decode with the accurate integer IDCT (djpeg -dct int), grey or RGB.
Picture DecodeWithLibjpeg(const std::vector<uint8_t>& stream, bool bFancyUpsampling = true);

// The code of the CImageException that fn throws; 0 when fn succeeds, 10000 when it answers
// failure without throwing.
template <typename Fn>
int32_t JpegErrorOf(Fn&& fn)
{
    try {
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            return 0;
        } else {
            return fn() ? 0 : 10000;
        }
    } catch (const kv::imaging::CImageException& e) {
        return e.Code();
    }
}

// Decodes through the codec's own calls as the JPEG image class does (Annex K tables primed,
// bands written to memory): DecodeThroughCodec throws the codec's failure, DecodeResult
// answers 0 or its code, DecodeWithCodec whether it succeeded.
bool DecodeThroughCodec(const std::vector<uint8_t>& stream, Picture& picture, bool bReference = false,
                        int32_t nColorType = 0);
int32_t DecodeResult(const std::vector<uint8_t>& stream, Picture& picture, bool bReference = false,
                     int32_t nColorType = 0);
bool DecodeWithCodec(const std::vector<uint8_t>& stream, Picture& picture, bool bReference = false,
                     int32_t nColorType = 0);

struct Difference {
    int nMax = 0;
    double dPsnr = 0;
};
Difference Compare(const Picture& a, const Picture& b);

}  // namespace kv::jpeg::test

namespace kv::jpeg::test {

// Offset of the first header marker 0xFF nMarker, walking the segments from SOI up to SOS
// (SOS itself can be found); npos when absent.
size_t FindMarker(const std::vector<uint8_t>& stream, uint8_t nMarker);
// The stream without its header segments of that marker.
std::vector<uint8_t> WithoutSegments(const std::vector<uint8_t>& stream, uint8_t nMarker);
// SOI, the stream's DQT and DHT segments, EOI: an abbreviated table specification.
std::vector<uint8_t> TablesOnly(const std::vector<uint8_t>& stream);
// The stream with bytes inserted at an offset.
std::vector<uint8_t> Inserted(const std::vector<uint8_t>& stream, size_t nOffset, const std::vector<uint8_t>& bytes);
// Offset of the first entropy-coded byte of the first scan.
size_t ScanDataOffset(const std::vector<uint8_t>& stream);

// Encodes with libjpeg in memory: nColorSpace is a J_COLOR_SPACE for the stored components
// (JCS_RGB writes an Adobe segment without transform), quality 90.
std::vector<uint8_t> EncodeWithLibjpeg(const Picture& picture, int nInputSpace, int nStoredSpace, bool bJfif);

// ReadHeaders and Start through the codec's calls; answers 0 or the code of the failure.
int32_t HeaderResult(const std::vector<uint8_t>& stream);

}  // namespace kv::jpeg::test
