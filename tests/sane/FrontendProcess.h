// A SANE frontend (scanimage, a Python script) run as a user runs it: in a session of its own
// without a controlling terminal (so scanimage's password prompt reads standard input), with
// extra environment settings, its standard input given, its output and errors collected.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace kv::test {

struct CFrontendResult {
    int nExit = -1;  // the exit status; -1 when it did not end by itself
    std::string strOut;
    std::string strErr;
};

class CFrontendProcess {
public:
    CFrontendProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                     const std::vector<std::pair<std::string, std::string>>& environment, const std::string& strInput);
    ~CFrontendProcess();
    CFrontendProcess(const CFrontendProcess&) = delete;
    CFrontendProcess& operator=(const CFrontendProcess&) = delete;

    // Reads standard output until it has given at least nBytes (or ends); the bytes so far.
    const std::string& ReadOutput(std::size_t nBytes);
    void Signal(int nSignal) const;
    // Collects everything until the program ends (killed after 120 s).
    CFrontendResult Finish();

private:
    // One round of reading both pipes; false when both have ended or nothing came in nWaitMs.
    bool Pump(int nWaitMs);

    pid_t m_pid = -1;
    int m_fdOut = -1;
    int m_fdErr = -1;
    CFrontendResult m_result;
};

// Runs the program to its end.
CFrontendResult RunFrontend(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                            const std::vector<std::pair<std::string, std::string>>& environment,
                            const std::string& strInput = "");

}  // namespace kv::test
