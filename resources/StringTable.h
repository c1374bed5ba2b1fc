// Loading texts of the string table by identifier, in the language of the user's locale.
#pragma once

#include "platform/WinTypes.h"
#include "resources/ResourceData.h"

#include <optional>
#include <string>
#include <vector>

// The Win32 LoadString: copies string nID into lpBuffer, cut to nBufferMax - 1 bytes (never
// inside a multi-byte character) and terminated; answers the bytes copied without the
// terminator, 0 when the table has no such string (lpBuffer then holds an empty text).
// hInstance is unused (the table is compiled into this library); pass null.
int LoadString(HMODULE hInstance, UINT nID, LPSTR lpBuffer, int nBufferMax);

namespace kv::res {

// The language of the user's locale: Japanese when the first set one of LC_ALL, LC_MESSAGES
// and LANG starts with "ja", else English.
ResLanguage LocaleLanguage();
// The language that strings are loaded in: the locale's, unless a test has forced one.
ResLanguage CurrentLanguage();
// Forces the language (for tests); std::nullopt goes back to the locale.
void SetLanguageOverride(std::optional<ResLanguage> lang);

// The whole text of string nID in the current language; a string that the current language
// does not have yet comes from the English table. Empty when there is none at all.
std::string LoadResString(UINT nID);
// As above, but false when the table has no such string (the CString::LoadString shape).
bool LoadResString(std::string& strOut, UINT nID);
// The one filler of texts with fields: "%s" and "%d" take the next value in order, "%1" to
// "%9" the value of that number, "%%" is one "%". Values go in as they are and the text is
// never read as a printf format, so a "%" in a value or a stray field cannot do harm; a field
// without a value stays as written.
std::string FillText(const std::string& strFormat, const std::vector<std::string>& values);
// String nID filled as above.
std::string FormatResString(UINT nID, const std::vector<std::string>& values);
// The text in exactly this language, or null when that language has no such string.
const StringResource* FindString(ResLanguage lang, UINT nID);

}  // namespace kv::res
