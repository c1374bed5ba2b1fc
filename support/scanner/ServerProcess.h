// Starting and stopping a test server program that prints "PORT <n>" once it accepts
// connections (the simulated scanner, the hostile FTP server).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kv::test {

// Runs args (args[0] is the program's path) and answers the port it printed; pid receives the
// process. Throws std::runtime_error when no port comes within 30 s (the process is stopped).
unsigned short StartServerProcess(std::vector<std::string> args, pid_t& pid);
// SIGTERM and wait; pid becomes -1. Nothing happens for a pid of -1.
void StopServerProcess(pid_t& pid);

}  // namespace kv::test
