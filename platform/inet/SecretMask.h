// Keeping a secret out of a server's reply text before it is shown or logged: the server may
// quote what it was sent, in any letter case and split over the lines of a multi-line reply.
#pragma once

#include <string>
#include <string_view>

namespace kv::inet {

// The reply text (lines joined by line feeds) with every occurrence of strSecret, compared
// without regard to letter case, both as the text stands and read across line ends (where a
// continuation line's reply code and leading blanks do not count), replaced by asterisks. An
// empty secret changes nothing.
std::string MaskSecret(std::string_view text, std::string_view secret);

}  // namespace kv::inet
