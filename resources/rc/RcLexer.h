// Tokens of a Windows-RC-style resource script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::rc {

enum class TokenKind { Identifier, Number, String, Punct, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;        // identifier, decoded string bytes, or the punctuation character
    std::int64_t value = 0;  // numbers
    int line = 0;
};

// Splits a script into tokens. Comments (// and /* */) are skipped; preprocessor lines
// (#define, #include, #pragma) come out as an Identifier token "#define" etc., a String token
// holding the rest of the line, and a Punct token "\n".
// Throws CRcError on a malformed token.
std::vector<Token> Tokenize(const std::string& strSource, const std::string& strFile);

struct CRcError {
    std::string strMessage;  // "file:line: message"
};

}  // namespace kv::rc
