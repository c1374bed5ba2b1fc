/*
 * Converts a password to chained hexadecimal pairs and back. A pair depends on the character, the
 * pair before it and one key byte, so both directions must step through the key alike. A wrong key
 * is not detected: it gives a wrong text, not an error.
 */
#include "settings/SerialNo.h"

namespace kv::settings {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Uppercase digits are refused too, giving -1.
int HexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

void AppendPair(std::string& strOut, std::uint8_t nValue)
{
    strOut += kHexDigits[nValue >> 4];
    strOut += kHexDigits[nValue & 0x0F];
}

// Value of the pair at nPos, or -1 when the pair is incomplete or not hexadecimal.
int PairAt(std::string_view strSerial, std::size_t nPos)
{
    // Tested before either digit is read: in "12a" the pair at 2 would need 4 characters.
    if (nPos + 2 > strSerial.size())
        return -1;
    const int nHigh = HexValue(strSerial[nPos]);
    const int nLow = HexValue(strSerial[nPos + 1]);
    if (nHigh < 0 || nLow < 0)
        return -1;
    return nHigh << 4 | nLow;
}

}  // namespace

std::string ScramblePassword(std::string_view strPassword, const SerialKey& key, std::uint8_t nStart)
{
    std::string strOut;
    strOut.reserve(2 * (strPassword.size() + 1));
    std::uint8_t nPrev = nStart;
    AppendPair(strOut, nPrev);
    for (std::size_t i = 0; i < strPassword.size(); ++i) {
        const auto nChar = static_cast<std::uint8_t>(strPassword[i]);
        // With start 0x10, 'A' (0x41) and key byte 0x0F: 0x41 + 0x10 = 0x51, and 0x51 ^ 0x0F =
        // 0x5E, so the output is "105e".
        const auto nValue = static_cast<std::uint8_t>(((nChar + nPrev) & 0xFF) ^ key[i % key.size()]);
        AppendPair(strOut, nValue);
        nPrev = nValue;
    }
    return strOut;
}

std::string UnscramblePassword(std::string_view strSerial, const SerialKey& key)
{
    std::string strPassword;
    int nPrev = PairAt(strSerial, 0);
    if (nPrev < 0)
        return strPassword;
    for (std::size_t i = 0; strPassword.size() < kMaxSavedPasswordChars; ++i) {
        const int nValue = PairAt(strSerial, 2 * (i + 1));
        if (nValue < 0)
            break;
        // Reverses the steps: 0x5E ^ 0x0F = 0x51, less 0x10 gives 0x41. The mask undoes a sum that
        // wrapped past 255.
        const auto nChar = static_cast<std::uint8_t>(((nValue ^ key[i % key.size()]) - nPrev) & 0xFF);
        if (nChar == 0)
            break;
        strPassword += static_cast<char>(nChar);
        nPrev = nValue;
    }
    return strPassword;
}

}  // namespace kv::settings
