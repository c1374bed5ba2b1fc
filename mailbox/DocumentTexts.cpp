/*
 * Turns calendar fields and byte counts into display text. GetFileSizeText picks the unit from
 * whole kilobytes and leaves the digits to FormatSignificant3. That function lets printf do the
 * rounding and then places the point itself.
 */
#include "mailbox/DocumentTexts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

std::string GetFileTimeText(const SYSTEMTIME& time)
{
    char szText[64];
    std::snprintf(szText, sizeof szText, "%02d/%02d/%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond);
    return szText;
}

std::string FormatSignificant3(double dValue)
{
    // The negated test also catches NaN. floor keeps 1023.99 at "1023" instead of rounding it up
    // to 1024.
    if (!(dValue < 1000.0)) {
        char szWhole[32];
        std::snprintf(szWhole, sizeof szWhole, "%.0f", std::floor(dValue));
        return szWhole;
    }
    // Round to three significant digits first; the exponent then says where the point goes.
    char szScientific[32];
    std::snprintf(szScientific, sizeof szScientific, "%.2e", dValue);  // "d.dde+XX"
    const std::string_view text(szScientific);
    const std::string strDigits = std::string(1, text[0]) + std::string(text.substr(2, 2));
    const int nExponent = std::atoi(szScientific + text.find('e') + 1);
    // 999.6 becomes "1.00e+03": digits "100" and exponent 3 give "1000".
    if (nExponent >= 2)  // three whole digits (or 1000 after rounding): no fraction, no point
        return strDigits + std::string(static_cast<std::size_t>(nExponent - 2), '0');
    std::string strWhole, strFraction;
    if (nExponent >= 0) {
        strWhole = strDigits.substr(0, static_cast<std::size_t>(nExponent) + 1);
        strFraction = strDigits.substr(static_cast<std::size_t>(nExponent) + 1);
    } else {
        // 0.05 is "5.00e-02": one zero goes before "500", and the trimming below leaves "0.05".
        strWhole = "0";
        strFraction = std::string(static_cast<std::size_t>(-nExponent - 1), '0') + strDigits;
    }
    while (!strFraction.empty() && strFraction.back() == '0')
        strFraction.pop_back();
    return strWhole + "." + strFraction;
}

std::string GetFileSizeText(ULONGLONG nLength)
{
    // The remainder is dropped, so 2047 bytes count as 1 KB. Lengths under 1024 are raised to 1
    // below, so that they do not show as zero.
    const ULONGLONG nKilo = nLength / 1024;
    if (nKilo < 1024)
        return FormatSignificant3(nKilo == 0 ? 1.0 : static_cast<double>(nKilo)) + "KB";
    if (nKilo < 1048576)
        return FormatSignificant3(static_cast<double>(nKilo) / 1024.0) + "MB";
    return FormatSignificant3(static_cast<double>(nKilo) / 1048576.0) + "GB";
}
