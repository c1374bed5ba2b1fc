// The TWAIN side of kv-acquire: manager, source, negotiation, transfers, summary.
#pragma once

#include <functional>
#include <optional>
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
    // The Delete option: delivered documents leave the mailbox.
    bool bDelete = true;
    // The listing before the run failed (it was reported): the run cannot be judged a success.
    bool bListingFailed = false;
    // Lists the mailbox's documents (after the run: those the source did not deliver); none
    // when the listing failed, which is never taken for an empty mailbox.
    std::function<std::optional<std::vector<std::string>>()> fnListMailbox;
};

// Runs the acquisition; answers the exit status.
int Acquire(const CAcquireOptions& options);

}  // namespace kvacquire
