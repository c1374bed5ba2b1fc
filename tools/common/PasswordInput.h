// Where the command-line tools take the mailbox password from, most explicit first: a file
// named by --password-file (its first line), --password on the command line (visible to every
// local user in ps: still accepted for scripts, with a warning), the environment setting
// KV_PASSWORD, and last the terminal, asked without echo.
#pragma once

#include <optional>
#include <string>

namespace kvtools {

// Longest password accepted from a file or the terminal.
inline constexpr std::size_t kMaxPasswordChars = 1024;

struct CPasswordOptions {
    std::optional<std::string> strFile;      // --password-file
    std::optional<std::string> strArgument;  // --password
};

struct CPasswordResult {
    std::optional<std::string> strPassword;  // none given and none asked for
    std::string strError;                    // a file that cannot be read; empty otherwise
};

// The password by the order above. The terminal is asked only when bAskTerminal is set and
// the process has a controlling terminal. Warnings and the prompt go to the terminal or to
// standard error, prefixed with the tool's name.
CPasswordResult ReadPassword(const char* pszTool, const CPasswordOptions& options, bool bAskTerminal);

// The first line of the file (without CR LF); nullopt with strError when it cannot be read,
// is not a regular file or a pipe, or its first line is longer than kMaxPasswordChars.
std::optional<std::string> ReadPasswordFile(const std::string& strPath, std::string& strError);

// Asks on the controlling terminal with echo off; nullopt when there is none.
std::optional<std::string> AskTerminal(const char* pszPrompt);

}  // namespace kvtools
