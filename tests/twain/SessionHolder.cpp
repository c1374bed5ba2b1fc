// A second process for the tests: opens the data source through the test DSM, reports the
// answer on its output ("holder: open <return code> <condition code>"), holds the session until its
// input ends or a line arrives, then closes it ("holder: closed <return code>").
// The environment (KV_RUNTIME_DIR and the rest) comes from the parent test.
#include "tests/support/twainhost/TwainHost.h"

#include <cstdio>
#include <iostream>
#include <string>

int main()
{
    kv::twainhost::CTwainApp app("Session Holder");
    if (app.OpenDSM() != TWRC_SUCCESS) {
        std::printf("holder: dsm failed\n");
        return 1;
    }
    const TW_UINT16 wResult = app.OpenDS();
    std::printf("holder: open %u %u\n", wResult, wResult == TWRC_SUCCESS ? 0u : app.SourceCondition());
    std::fflush(stdout);
    std::string strLine;
    std::getline(std::cin, strLine);
    if (app.IsSourceOpen()) {
        std::printf("holder: closed %u\n", app.CloseDS());
        std::fflush(stdout);
    }
    return 0;
}
