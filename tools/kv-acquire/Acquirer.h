// The TWAIN side of kv-acquire: manager, source, negotiation, transfers, summary.
#pragma once

#include <string>
#include <vector>

namespace kvacquire {

struct CAcquireOptions {
    std::string strDsm;     // the manager library (default: our test DSM)
    std::string strSource;  // the data source offered to our test DSM
    std::string strXfer = "native";
    bool bShowUI = false;
    std::string strOutDir;
    std::vector<std::string> astrDocuments;  // the mailbox's documents before the run
};

// Runs the acquisition; answers the exit status.
int Acquire(const CAcquireOptions& options);

}  // namespace kvacquire
