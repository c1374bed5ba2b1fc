// What the acquisition benchmarks share: the 50-page mixed document (17 Group 3 fax, 17 JPEG
// colour, 16 uncompressed grey pages, interleaved), made with ImageMagick and libtiff's tools,
// and the saved login of mailbox 001 on the simulated scanner.
#pragma once

#include <filesystem>
#include <string>

namespace kv::bench {

inline constexpr const char* kMixedDocument = "mixed-50.tif";

// Runs a shell command quietly; throws std::runtime_error when it fails.
void RunQuiet(const std::string& strCommand);
// Writes the document into work/ and answers its path.
std::filesystem::path MakeMixedDocument(const std::filesystem::path& work);
// Saves the user's settings as a user who ticked "Save Password" would: server 127.0.0.1:nPort,
// mailbox 001 with its password, downloads staged in saveDir.
void SaveMailboxLogin(unsigned short nPort, const std::filesystem::path& saveDir);

}  // namespace kv::bench
