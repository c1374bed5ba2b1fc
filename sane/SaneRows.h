// The rows of the current page in SANE's form, handed out in pieces of any size: the page
// source's rows are fetched a band at a time into one buffer and converted there (lineart
// inverted to SANE's 1 = black with its padding bits clear, 4-bit grey widened to 8 bits).
#pragma once

#include <sane/sane.h>

#include <cstdint>
#include <functional>
#include <vector>

class CPageSource;

class CSaneRows {
public:
    // The frame of the page the source stands on; false for a kind of page SANE cannot carry.
    static bool FrameOf(const CPageSource& source, SANE_Parameters& parameters);

    // Starts the page the source stands on (its frame from FrameOf).
    void Start(const SANE_Parameters& parameters);
    void Clear();
    // Copies up to nMax bytes of the page; 0 at its end. Throws what the page source throws.
    int Read(CPageSource& source, SANE_Byte* pDest, int nMax);
    bool AtEnd() const;

private:
    void Fill(CPageSource& source);
    void Convert(int nRows);

    SANE_Parameters m_parameters{};
    int m_nSourceRowBytes = 0;
    int m_nSourceBits = 0;
    int m_nRowsLeft = 0;
    std::vector<std::uint8_t> m_source;  // rows as the page source gives them
    std::vector<std::uint8_t> m_band;    // the same rows converted
    std::size_t m_nBandAt = 0;
    std::size_t m_nBandEnd = 0;
};
