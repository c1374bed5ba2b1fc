// The C++ string literal that the resource compiler writes for a text of the script.
#pragma once

#include <string>

namespace kv::rc {

// strBytes as a C++ string literal that keeps the generated file plain ASCII: every byte
// outside the printable range (and '?', which could start a trigraph) is written as a
// three-digit octal escape.
std::string CppLiteral(const std::string& strBytes);

}  // namespace kv::rc
