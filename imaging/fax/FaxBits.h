// Bit order helpers of the fax decoder: FillOrder 2 stores each byte's bits least
// significant first.
#pragma once

#include <array>
#include <cstdint>

namespace kv::imaging {

constexpr std::array<uint8_t, 256> MakeReversedBitsTable()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b) {
            if ((i >> b) & 1) {
                r |= 0x80 >> b;
            }
        }
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(r);
    }
    return table;
}
// Each byte with its bits in reverse order.
inline constexpr std::array<uint8_t, 256> kReversedBits = MakeReversedBitsTable();

// The bits of each byte of a word reversed, and the bytes swapped: a little-endian load of
// fill-order-2 bytes turned into the stream's bits, first bit most significant.
inline uint64_t ReverseBits64(uint64_t n)
{
    n = __builtin_bswap64(n);
    n = ((n & 0xF0F0F0F0F0F0F0F0ull) >> 4) | ((n & 0x0F0F0F0F0F0F0F0Full) << 4);
    n = ((n & 0xCCCCCCCCCCCCCCCCull) >> 2) | ((n & 0x3333333333333333ull) << 2);
    n = ((n & 0xAAAAAAAAAAAAAAAAull) >> 1) | ((n & 0x5555555555555555ull) << 1);
    return n;
}

}  // namespace kv::imaging
