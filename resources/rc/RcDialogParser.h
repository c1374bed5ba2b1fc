// The DIALOGEX, DIALOG, MENU, ICON and BITMAP statements of a resource script.
#pragma once

#include "resources/rc/RcLexer.h"
#include "resources/rc/RcModel.h"

#include <cstdint>
#include <string>

namespace kv::rc {

// What the statement parsers need of the script parser: its token cursor, its #define'd
// symbols and the current LANGUAGE section.
class IRcCursor {
public:
    virtual ~IRcCursor() = default;
    virtual const Token& Peek(std::size_t nAhead = 0) const = 0;
    virtual const Token& Next() = 0;
    [[noreturn]] virtual void Fail(const Token& t, const std::string& strWhat) const = 0;
    virtual bool LookUpSymbol(const std::string& strName, std::int64_t& nValue) const = 0;
    virtual Language CurrentLanguage() const = 0;
    // The file being read (ICON and BITMAP name files relative to it).
    virtual std::string CurrentFile() const = 0;
};

// True when the type word of "<id> <TYPE>" is one of these statements.
bool IsDialogOrMenuStatement(const Token& type);
// Reads "<id> DIALOGEX ..." or "<id> MENU ..." into the script; throws CRcError on faults.
void ParseDialogOrMenu(IRcCursor& cursor, ResourceScript& script);

}  // namespace kv::rc
