/*
 * Builds JPEG test material, runs it through the codec under test and through libjpeg, and
 * measures how far the two results differ. A synthetic Picture is encoded by the cjpeg tool, by
 * way of files in a temporary folder, or by libjpeg in memory, and the resulting byte vector is
 * what the decoders and segment editors take. The editors walk the marker segments ahead of the
 * first scan, so they expect a well-formed stream starting with its two-byte start marker. Codec
 * runs start the library, define default tables, read the headers and call Start, in that order.
 */
#include "JpegTestSupport.h"

#include "imaging/jpeg/JpegCodec.h"
#include "imaging/jpeg/JpegErrors.h"
#include "imaging/jpeg/JpegTables.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kv::jpeg::test {

// The picture depends only on its arguments: the generator is plain unsigned arithmetic that
// wraps, so a seed gives the same samples on every run. Gradients, inverted blocks and noise are
// mixed so that smooth areas, edges and fine detail all occur.
Picture MakePicture(int32_t nWidth, int32_t nHeight, int32_t nComponents, uint32_t nSeed)
{
    Picture p;
    p.nWidth = nWidth;
    p.nHeight = nHeight;
    p.nComponents = nComponents;
    p.samples.resize(static_cast<size_t>(nWidth) * nHeight * nComponents);
    uint32_t nState = nSeed * 2654435761u + 12345;
    for (int32_t y = 0; y < nHeight; ++y) {
        for (int32_t x = 0; x < nWidth; ++x) {
            for (int32_t c = 0; c < nComponents; ++c) {
                nState = nState * 1103515245u + 12345u;
                // Takes bits 16 to 20, because the low bits of such a generator repeat with a
                // short period. The noise runs from -16 to 15.
                const int nNoise = static_cast<int>((nState >> 16) & 31) - 16;
                int v = (x * 255) / std::max(1, nWidth - 1) * (c + 1) / 3 +
                    (y * 200) / std::max(1, nHeight - 1) * (3 - c) / 3;
                if (((x / 11) + (y / 7)) % 5 == 0)
                    v = 255 - v;  // edges
                // Halving leaves room for the noise and the offset per component, but dark samples
                // can still fall below zero. In an inverted block at the bottom right, component 0
                // has 85 + 200 = 285, then 255 - 285 = -30, halved to -15, and with noise of -16
                // it is -31, which the clamp turns into 0.
                v = v / 2 + nNoise + 40 * c;
                p.samples[(static_cast<size_t>(y) * nWidth + x) * nComponents + c] =
                    static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    return p;
}

// Only one or three components fit: every count but 1 gets the P6 header, which promises three
// samples per pixel. Binary mode and the single newline after 255 matter, since the samples start
// at the very next byte.
void WritePnm(const std::string& strPath, const Picture& picture)
{
    std::ofstream out(strPath, std::ios::binary);
    out << (picture.nComponents == 1 ? "P5" : "P6") << "\n" << picture.nWidth << " " << picture.nHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.samples.data()),
              static_cast<std::streamsize>(picture.samples.size()));
}

// A file that can't be opened gives an empty vector, not an exception.
std::vector<uint8_t> ReadFileBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& strPath, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(strPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

CTempFolder::CTempFolder()
{
    std::string strTemplate = (std::filesystem::temp_directory_path() / "kvjpegXXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and the string holds the real folder name afterwards.
    if (::mkdtemp(strTemplate.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_strPath = strTemplate;
}

CTempFolder::~CTempFolder()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_strPath, ec);
}

// Changes the environment of the whole process until destroyed. Nested overrides have to end in
// reverse order, or the wrong value comes back.
CTempDirOverride::CTempDirOverride(const std::string& strFolder)
{
    if (const char* pszOld = std::getenv("TMPDIR")) {
        // Kept apart from the text so that a variable that was set but empty is restored as empty
        // and not removed. The text is copied because setenv may invalidate the pointer from
        // getenv.
        m_bHadValue = true;
        m_strOld = pszOld;
    }
    ::setenv("TMPDIR", strFolder.c_str(), 1);
}

CTempDirOverride::~CTempDirOverride()
{
    if (m_bHadValue)
        ::setenv("TMPDIR", m_strOld.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

int RunCommand(const std::string& strCommand)
{
    const int nStatus = std::system(strCommand.c_str());
    // -1 means the shell could not be started or waited for. A command the shell can't find yields
    // 127.
    return nStatus == -1 ? -1 : WEXITSTATUS(nStatus);
}

// The options go into the command line unquoted, so one string can carry several switches. The
// output is read into the result before the folder's destructor deletes it.
std::vector<uint8_t> EncodeWithCjpeg(const Picture& picture, const std::string& strOptions)
{
    CTempFolder folder;
    WritePnm(folder.File("in.pnm"), picture);
    const std::string strCommand =
        "cjpeg " + strOptions + " -outfile " + folder.File("out.jpg") + " " + folder.File("in.pnm");
    if (RunCommand(strCommand) != 0)
        throw std::runtime_error("cjpeg failed: " + strCommand);
    return ReadFileBytes(folder.File("out.jpg"));
}

// Meant for valid streams: the standard libjpeg error manager ends the process on a fatal error
// instead of returning.
Picture DecodeWithLibjpeg(const std::vector<uint8_t>& stream, bool bFancyUpsampling)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    // These settings belong between reading the header, which fills in defaults, and starting
    // decompression, which fixes them.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = bFancyUpsampling ? TRUE : FALSE;
    if (cinfo.num_components == 3 && cinfo.jpeg_color_space == JCS_RGB)
        cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    Picture p;
    p.nWidth = static_cast<int32_t>(cinfo.output_width);
    p.nHeight = static_cast<int32_t>(cinfo.output_height);
    p.nComponents = cinfo.output_components;
    p.samples.resize(static_cast<size_t>(p.nWidth) * p.nHeight * p.nComponents);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = p.samples.data() + static_cast<size_t>(cinfo.output_scanline) * p.nWidth * p.nComponents;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return p;
}

bool DecodeWithCodec(const std::vector<uint8_t>& stream, Picture& picture, bool bReference, int32_t nColorType)
{
    return DecodeResult(stream, picture, bReference, nColorType) == 0;
}

int32_t DecodeResult(const std::vector<uint8_t>& stream, Picture& picture, bool bReference, int32_t nColorType)
{
    return JpegErrorOf([&] { return DecodeThroughCodec(stream, picture, bReference, nColorType); });
}

bool DecodeThroughCodec(const std::vector<uint8_t>& stream, Picture& picture, bool bReference, int32_t nColorType)
{
    if (!JpegStartLibrary(1))
        return false;
    // Declared after the successful start, so every later return or exception stops the library,
    // and before the streams and the codec, so those are destroyed first.
    struct Stop {
        ~Stop() { JpegStopLibrary(); }
    } stop;
    std::vector<uint8_t> data(stream);
    CodecStreamPtr pStream = OpenMemoryStream(data.data(), static_cast<int32_t>(data.size()));
    CJpegCodecPtr pCodec = JpegCreateCodec(kCodecJfif);
    if (!pStream || !pCodec)
        return false;
    CJpegCodec& codec = *pCodec;
    codec.SetReferencePipeline(bReference);
    codec.SetMainStream(pStream.get());
    JpegDefineQuantTable(codec, kAnnexKLuminanceQuant.data(), 0);
    JpegDefineQuantTable(codec, kAnnexKChrominanceQuant.data(), 1);
    JpegDefineHuffmanTable(codec, kAnnexKLuminanceDc.data(), 0, 0);
    JpegDefineHuffmanTable(codec, kAnnexKChrominanceDc.data(), 0, 1);
    JpegDefineHuffmanTable(codec, kAnnexKLuminanceAc.data(), 1, 0);
    JpegDefineHuffmanTable(codec, kAnnexKChrominanceAc.data(), 1, 1);
    for (int i = 0; i < 4; ++i) {
        // Components 1 and 2 share the chrominance tables, 0 and 3 the luminance ones. For i = 2
        // the selectors are 1 and 17, for i = 3 they are 0 and 16.
        const int nTable = (i == 1 || i == 2) ? 1 : 0;
        codec.SetQuantTableNumber(i, nTable);
        codec.SetHuffmanSelectors(i, nTable, 16 + nTable);
    }
    if (!codec.ReadHeaders())
        return false;
    // Zero keeps the colour type the codec already has; another value replaces it after the
    // headers are read and before Start.
    if (nColorType != 0)
        codec.m_nColorType = nColorType;
    if (!codec.Start())
        return false;
    picture.nWidth = codec.Width();
    picture.nHeight = codec.Height();
    picture.nComponents = codec.ComponentCount() == 1 ? 1 : 3;
    picture.samples.assign(static_cast<size_t>(picture.nWidth) * picture.nHeight * picture.nComponents, 0);
    CJpegImagePtr pImage = JpegCreateImage(kImagePixel);
    // One band is a row of the tallest sampling units: with MaxV of 2 it has 16 rows, so a picture
    // of 48 rows takes three passes through the same buffer.
    const int32_t nBand = 8 * codec.MaxV();
    std::vector<uint8_t> band(static_cast<size_t>(nBand) * picture.nWidth * picture.nComponents);
    CodecStreamPtr pOut = OpenMemoryStream(band.data(), static_cast<int32_t>(band.size()));
    pImage->m_nStreams = 1;
    pImage->m_pStreams[0] = pOut.get();
    pImage->m_nWidth = picture.nWidth;
    pImage->m_nHeight = picture.nHeight;
    pImage->m_nComponents = picture.nComponents;
    bool bOk = true;
    // In this mode one call delivers the whole picture, so the output stream is swapped for one
    // over a buffer of full size.
    if (codec.DeliveryMode() == 2) {
        std::vector<uint8_t> whole(picture.samples.size());
        CodecStreamPtr pWhole = OpenMemoryStream(whole.data(), static_cast<int32_t>(whole.size()));
        pImage->m_pStreams[0] = pWhole.get();
        int32_t nRow = 0;
        bOk = JpegDecodeLossless(codec, *pImage, nRow);
        picture.samples = whole;
    } else {
        for (int32_t nRow = 0; nRow < picture.nHeight && bOk;) {
            // The loop header doesn't advance nRow; the decode call has to. The band's first row
            // is therefore saved for placing the copy.
            const int32_t nFirst = nRow;
            // What a failing band wrote is kept too, as the image class keeps it.
            const int32_t nError = JpegErrorOf([&] { return JpegDecodeBand(codec, *pImage, nRow, nFirst); });
            // The last band may be cut short: with 50 rows and bands of 16, the one starting at
            // row 48 copies only 2.
            const int32_t nRows = std::min(nBand, picture.nHeight - nFirst);
            std::copy_n(band.begin(), static_cast<size_t>(nRows) * picture.nWidth * picture.nComponents,
                        picture.samples.begin() +
                            static_cast<long>(static_cast<size_t>(nFirst) * picture.nWidth * picture.nComponents));
            if (nError != 0)
                throw kv::imaging::CImageException(nError);
        }
    }
    codec.EndDecode();
    return bOk;
}

// Pictures of unequal size, or empty ones, report 256, which is above any real sample difference,
// so a limit on nMax can't pass by accident.
Difference Compare(const Picture& a, const Picture& b)
{
    Difference d;
    if (a.samples.size() != b.samples.size() || a.samples.empty()) {
        d.nMax = 256;
        return d;
    }
    double dSum = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const int nDelta = std::abs(int{a.samples[i]} - int{b.samples[i]});
        d.nMax = std::max(d.nMax, nDelta);
        dSum += double(nDelta) * nDelta;
    }
    const double dMse = dSum / double(a.samples.size());
    // Identical pictures would divide by zero, so they get a fixed 99. If every sample is off by
    // one, the mean square error is 1 and the result about 48.1 dB.
    d.dPsnr = dMse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / dMse);
    return d;
}

}  // namespace kv::jpeg::test

namespace kv::jpeg::test {

// Returns the offset of the 0xFF byte of the first match, or npos. The wanted marker is tested
// before the stop condition, so the scan header 0xDA can itself be found; the walk ends there
// because entropy-coded data has no segment lengths.
size_t FindMarker(const std::vector<uint8_t>& s, uint8_t nMarker)
{
    size_t i = 2;
    while (i + 4 <= s.size() && s[i] == 0xFF) {
        if (s[i + 1] == nMarker)
            return i;
        if (s[i + 1] == 0xDA || s[i + 1] == 0xD9)
            break;
        // The big-endian length counts its own two bytes but not the marker. A length of 0x0043 is
        // 67, so the walk moves on 69 bytes.
        i += 2 + ((size_t{s[i + 2]} << 8) | s[i + 3]);
    }
    return std::string::npos;
}

// Drops every matching segment ahead of the first scan, not just the first. From the scan header
// on, the bytes are copied unchanged.
std::vector<uint8_t> WithoutSegments(const std::vector<uint8_t>& s, uint8_t nMarker)
{
    std::vector<uint8_t> out(s.begin(), s.begin() + 2);
    size_t i = 2;
    while (i + 4 <= s.size() && s[i] == 0xFF && s[i + 1] != 0xDA) {
        const size_t nLength = 2 + ((size_t{s[i + 2]} << 8) | s[i + 3]);
        if (s[i + 1] != nMarker)
            out.insert(out.end(), s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + nLength));
        i += nLength;
    }
    out.insert(out.end(), s.begin() + static_cast<long>(i), s.end());
    return out;
}

// Keeps the quantisation (0xDB) and Huffman (0xC4) segments in their order between a start and an
// end marker, which makes a tables-only stream with no frame or scan.
std::vector<uint8_t> TablesOnly(const std::vector<uint8_t>& s)
{
    std::vector<uint8_t> out = {0xFF, 0xD8};
    size_t i = 2;
    while (i + 4 <= s.size() && s[i] == 0xFF && s[i + 1] != 0xDA) {
        const size_t nLength = 2 + ((size_t{s[i + 2]} << 8) | s[i + 3]);
        if (s[i + 1] == 0xDB || s[i + 1] == 0xC4)
            out.insert(out.end(), s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + nLength));
        i += nLength;
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The bytes go in before the one at nOffset, which may equal the size but not exceed it. Offsets
// found earlier at or beyond that point are then too small by bytes.size().
std::vector<uint8_t> Inserted(const std::vector<uint8_t>& s, size_t nOffset, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out(s);
    out.insert(out.begin() + static_cast<long>(nOffset), bytes.begin(), bytes.end());
    return out;
}

// Needs a stream with a scan header. With three components the header length is 12, so the data
// starts 14 bytes after the marker.
size_t ScanDataOffset(const std::vector<uint8_t>& s)
{
    const size_t nSos = FindMarker(s, 0xDA);
    return nSos + 2 + ((size_t{s[nSos + 2]} << 8) | s[nSos + 3]);
}

std::vector<uint8_t> EncodeWithLibjpeg(const Picture& picture, int nInputSpace, int nStoredSpace, bool bJfif)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* pOut = nullptr;
    unsigned long nOut = 0;
    // With a null pointer libjpeg allocates the buffer and enlarges it as needed. Pointer and size
    // are final only after jpeg_finish_compress, and the caller frees the memory.
    jpeg_mem_dest(&cinfo, &pOut, &nOut);
    cinfo.image_width = static_cast<JDIMENSION>(picture.nWidth);
    cinfo.image_height = static_cast<JDIMENSION>(picture.nHeight);
    cinfo.input_components = picture.nComponents;
    cinfo.in_color_space = static_cast<J_COLOR_SPACE>(nInputSpace);
    // The order counts: the defaults depend on the input colour space, jpeg_set_colorspace then
    // overrides the stored one, and it also resets the JFIF flag, which is why that flag is set
    // last.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, static_cast<J_COLOR_SPACE>(nStoredSpace));
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.write_JFIF_header = bJfif ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    const size_t nRow = static_cast<size_t>(picture.nWidth) * picture.nComponents;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(picture.samples.data()) + cinfo.next_scanline * nRow;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> result(pOut, pOut + nOut);
    std::free(pOut);
    return result;
}

// Uses the same tables and selectors as DecodeThroughCodec but ends after Start, so it reports
// errors from the headers and the setup without decoding a band.
int32_t HeaderResult(const std::vector<uint8_t>& stream)
{
    JpegStartLibrary(1);
    struct Stop {
        ~Stop() { JpegStopLibrary(); }
    } stop;
    std::vector<uint8_t> data(stream);
    CodecStreamPtr pStream = OpenMemoryStream(data.data(), static_cast<int32_t>(data.size()));
    CJpegCodecPtr pCodec = JpegCreateCodec(kCodecJfif);
    CJpegCodec& codec = *pCodec;
    codec.SetMainStream(pStream.get());
    JpegDefineQuantTable(codec, kAnnexKLuminanceQuant.data(), 0);
    JpegDefineQuantTable(codec, kAnnexKChrominanceQuant.data(), 1);
    JpegDefineHuffmanTable(codec, kAnnexKLuminanceDc.data(), 0, 0);
    JpegDefineHuffmanTable(codec, kAnnexKChrominanceDc.data(), 0, 1);
    JpegDefineHuffmanTable(codec, kAnnexKLuminanceAc.data(), 1, 0);
    JpegDefineHuffmanTable(codec, kAnnexKChrominanceAc.data(), 1, 1);
    for (int i = 0; i < 4; ++i) {
        const int nTable = (i == 1 || i == 2) ? 1 : 0;
        codec.SetQuantTableNumber(i, nTable);
        codec.SetHuffmanSelectors(i, nTable, 16 + nTable);
    }
    return JpegErrorOf([&] { return codec.ReadHeaders() && codec.Start(); });
}

}  // namespace kv::jpeg::test
