// Tag objects of a TIFF directory: integer, rational and byte tags.
#pragma once

#include "imaging/Diagnostics.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::imaging {

// The values of one directory entry as read from the file: BYTE, ASCII and SBYTE values as
// bytes; SHORT and LONG values as words; RATIONAL values as numerator, denominator pairs.
struct TiffEntryValues {
    uint16_t nType = 0;
    uint32_t nCount = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> words;
};

class CTiffTag {
public:
    CTiffTag(int32_t nTag, uint16_t nStorageType) : m_nTag(nTag), m_nStorageType(nStorageType) { }
    CTiffTag(const CTiffTag&) = delete;
    CTiffTag& operator=(const CTiffTag&) = delete;
    virtual ~CTiffTag() = default;

    // Takes the entry's values, converting them to the tag's class; may raise -3508.
    virtual void ReadEntry(const TiffEntryValues& /*values*/) { }
    virtual void SetCount(uint32_t nCount) { m_nCount = nCount; }
    virtual int32_t TagNumber() const { return m_nTag; }
    // Values by 1-based index; 0 outside the count or where the class holds no such value.
    virtual int32_t ValueInt(uint32_t /*nIndex*/) const { return 0; }
    virtual float ValueFloat(uint32_t /*nIndex*/) const { return 0.0f; }
    virtual void SetValueInt(uint32_t /*nIndex*/, int32_t /*nValue*/) { }
    virtual void SetValueFloat(uint32_t /*nIndex*/, float /*fValue*/) { }
    // Copies up to nMax bytes out and answers the count copied.
    virtual size_t CopyBytes(uint8_t* /*pDest*/, size_t /*nMax*/) const { return 0; }
    virtual void SetBytes(const uint8_t* /*pData*/, size_t /*nLength*/) { }
    // Diagnostic print of the tag and its values, line by line to the sink.
    virtual void Print(const DiagnosticSink& /*sink*/) const { }

    uint16_t StorageType() const { return m_nStorageType; }
    uint32_t TagCount() const { return m_nCount; }

protected:
    int32_t m_nTag;
    uint16_t m_nStorageType;
    uint32_t m_nCount = 0;
};

class CTiffIntTag : public CTiffTag {
public:
    using CTiffTag::CTiffTag;
    void ReadEntry(const TiffEntryValues& values) override;
    void SetCount(uint32_t nCount) override;
    int32_t ValueInt(uint32_t nIndex) const override;
    void SetValueInt(uint32_t nIndex, int32_t nValue) override;
    void Print(const DiagnosticSink& sink) const override;

private:
    std::vector<int32_t> m_values;
};

class CTiffRationalTag : public CTiffTag {
public:
    using CTiffTag::CTiffTag;
    void ReadEntry(const TiffEntryValues& values) override;
    void SetCount(uint32_t nCount) override;
    float ValueFloat(uint32_t nIndex) const override;
    void SetValueFloat(uint32_t nIndex, float fValue) override;
    void Print(const DiagnosticSink& sink) const override;

private:
    std::vector<float> m_values;
};

class CTiffByteTag : public CTiffTag {
public:
    using CTiffTag::CTiffTag;
    // Accepts BYTE and ASCII entries only.
    void ReadEntry(const TiffEntryValues& values) override;
    void SetCount(uint32_t nCount) override;
    size_t CopyBytes(uint8_t* pDest, size_t nMax) const override;
    void SetBytes(const uint8_t* pData, size_t nLength) override;
    void Print(const DiagnosticSink& sink) const override;
    virtual uint16_t DefaultType() const { return 2; }
    // The count bytes followed by one terminating 0.
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes = {0};
};

}  // namespace kv::imaging
