/*
 * Turns the values of one directory entry into typed tag storage and prints that storage for
 * diagnostics. Each ReadEntry goes through SetCount, which sizes and zeroes the storage, before
 * the values are filled in: the integer and rational tags convert value by value, while the byte
 * tag takes the bytes whole. Indexed reads and writes count from 1 and tolerate an index outside
 * the count. Each Print builds its full text first and then passes it on line by line.
 */
#include "imaging/tiff/TiffTag.h"

#include "imaging/ImageException.h"
#include "imaging/tiff/TiffTags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace kv::imaging {
namespace {

// printf-style text appended to a string.
template <typename... Args>
void Append(std::string& strText, const char* pszFormat, Args... args)
{
    // One piece holds at most 127 characters. snprintf answers the length the full text would have
    // had, so the append below is limited to what really fits in the buffer.
    char szPiece[128];
    const int n = std::snprintf(szPiece, sizeof szPiece, pszFormat, args...);
    if (n > 0)
        strText.append(szPiece, std::min<size_t>(static_cast<size_t>(n), sizeof szPiece - 1));
}

// Hands the text's lines (each ended by a newline) to the sink.
void EmitLines(const DiagnosticSink& sink, const std::string& strText)
{
    if (!sink)
        return;
    // Text after the last newline would not reach the sink, which is why each Print ends its text
    // with one.
    size_t nStart = 0;
    for (size_t nEnd = strText.find('\n'); nEnd != std::string::npos; nEnd = strText.find('\n', nStart)) {
        sink(std::string_view(strText).substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
}

// The index-th value (1-based) of an entry as an integer.
int32_t EntryInt(const TiffEntryValues& values, size_t i)
{
    // Callers pass i from 0. The array that holds the value depends on the type: byte-sized types
    // use bytes, the others words, and a rational takes two words, so value i sits at 2 * i and 2
    // * i + 1.
    switch (values.nType) {
    case kTiffByte:
    case kTiffAscii: return values.bytes[i];
    // Restores the sign: a stored 0xFF becomes -1.
    case kTiffSByte: return static_cast<int8_t>(values.bytes[i]);
    case kTiffRational: {
        const uint32_t nDen = values.words[2 * i + 1];
        // Whole-number division drops the fraction, so 7/2 gives 3; a zero denominator gives 0
        // instead of dividing.
        return nDen == 0 ? 0 : static_cast<int32_t>(values.words[2 * i] / nDen);
    }
    default: return static_cast<int32_t>(values.words[i]);
    }
}

// Keeps the fraction of a rational, so 7/2 gives 3.5; other types go through EntryInt.
float EntryFloat(const TiffEntryValues& values, size_t i)
{
    if (values.nType == kTiffRational) {
        const uint32_t nDen = values.words[2 * i + 1];
        return nDen == 0 ? 0.0f : static_cast<float>(values.words[2 * i]) / static_cast<float>(nDen);
    }
    return static_cast<float>(EntryInt(values, i));
}

}  // namespace

void CTiffIntTag::ReadEntry(const TiffEntryValues& values)
{
    SetCount(values.nCount);
    for (size_t i = 0; i < m_values.size(); ++i) {
        m_values[i] = EntryInt(values, i);
    }
}

void CTiffIntTag::SetCount(uint32_t nCount)
{
    m_nCount = nCount;
    // Setting the count discards the values held before, even when the count stays the same.
    m_values.assign(nCount, 0);
}

int32_t CTiffIntTag::ValueInt(uint32_t nIndex) const
{
    return nIndex >= 1 && nIndex <= m_values.size() ? m_values[nIndex - 1] : 0;
}

void CTiffIntTag::SetValueInt(uint32_t nIndex, int32_t nValue)
{
    // A write outside the count is ignored and never grows the storage, so SetCount has to come
    // first.
    if (nIndex >= 1 && nIndex <= m_values.size()) {
        m_values[nIndex - 1] = nValue;
    }
}

void CTiffIntTag::Print(const DiagnosticSink& sink) const
{
    std::string strText;
    Append(strText, "Tag=%d(count=%d) value=%d", m_nTag, static_cast<int>(m_nCount), ValueInt(1));
    for (size_t i = 1; i < m_values.size(); ++i) {
        Append(strText, " %d ", m_values[i]);
        // The first line carries value 1 and up to five more (i = 1 to 5); later lines carry up to
        // five each.
        if (i % 5 == 0) {
            strText += '\n';
        }
    }
    strText += '\n';
    EmitLines(sink, strText);
}

void CTiffRationalTag::ReadEntry(const TiffEntryValues& values)
{
    SetCount(values.nCount);
    for (size_t i = 0; i < m_values.size(); ++i) {
        m_values[i] = EntryFloat(values, i);
    }
}

void CTiffRationalTag::SetCount(uint32_t nCount)
{
    m_nCount = nCount;
    m_values.assign(nCount, 0.0f);
}

float CTiffRationalTag::ValueFloat(uint32_t nIndex) const
{
    return nIndex >= 1 && nIndex <= m_values.size() ? m_values[nIndex - 1] : 0.0f;
}

void CTiffRationalTag::SetValueFloat(uint32_t nIndex, float fValue)
{
    if (nIndex >= 1 && nIndex <= m_values.size()) {
        m_values[nIndex - 1] = fValue;
    }
}

void CTiffRationalTag::Print(const DiagnosticSink& sink) const
{
    std::string strText;
    Append(strText, "Tag=%d(count=%d) value=%f", m_nTag, static_cast<int>(m_nCount),
           static_cast<double>(ValueFloat(1)));
    for (size_t i = 1; i < m_values.size(); ++i) {
        Append(strText, " %f ", static_cast<double>(m_values[i]));
        if (i % 5 == 0) {
            strText += '\n';
        }
    }
    strText += '\n';
    EmitLines(sink, strText);
}

void CTiffByteTag::ReadEntry(const TiffEntryValues& values)
{
    // Checked before anything is stored, so a refused entry leaves the tag as it was.
    if (values.nType != kTiffByte && values.nType != kTiffAscii) {
        throw CImageException(kImageErrStructure);
    }
    SetBytes(values.bytes.data(), values.bytes.size());
}

void CTiffByteTag::SetCount(uint32_t nCount)
{
    m_nCount = nCount;
    // One byte beyond the count stays 0 as terminator. The sum is done in size_t, so the largest
    // 32-bit count does not wrap to 0 where size_t is wider.
    m_bytes.assign(static_cast<size_t>(nCount) + 1, 0);
}

size_t CTiffByteTag::CopyBytes(uint8_t* pDest, size_t nMax) const
{
    // Limited by the count, not by the vector's size, so the terminating 0 is never copied out.
    const size_t nCopy = std::min<size_t>(nMax, m_nCount);
    if (nCopy > 0) {
        std::memcpy(pDest, m_bytes.data(), nCopy);
    }
    return nCopy;
}

void CTiffByteTag::SetBytes(const uint8_t* pData, size_t nLength)
{
    SetCount(static_cast<uint32_t>(nLength));
    if (nLength > 0) {
        std::memcpy(m_bytes.data(), pData, nLength);
    }
}

void CTiffByteTag::Print(const DiagnosticSink& sink) const
{
    std::string strText;
    // Reading the first byte is valid even for a count of 0, because the terminator is there.
    Append(strText, "Tag=%d(count=%d) value=%x", m_nTag, static_cast<int>(m_nCount), static_cast<unsigned>(m_bytes[0]));
    for (size_t i = 1; i < m_nCount; ++i) {
        Append(strText, " %x ", static_cast<unsigned>(m_bytes[i]));
        if (i % 5 == 0) {
            strText += '\n';
        }
    }
    strText += '\n';
    EmitLines(sink, strText);
}

}  // namespace kv::imaging
