// Fixture of the mailbox client tests: a simulated scanner, a client set up for its mailbox
// 001 whose failures are shown as its callers show them, and a recorder of those boxes.
#pragma once

#include "platform/MessageBox.h"
#include "support/scanner/SimulatedScanner.h"
#include "tests/mailbox/ShowingFtpClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kv::test {

inline constexpr const char* kUser = "001";
inline constexpr const char* kPassword = "1001";

class CScannerClientTest : public ::testing::Test {
protected:
    void StartScanner(CScannerOptions options = {})
    {
        m_pScanner = std::make_unique<CSimulatedScanner>(std::move(options));
        m_pScanner->Start();
        m_client.SetServer(m_pScanner->Host());
        m_client.SetPort(m_pScanner->Port());
        m_client.SetUserName(kUser);
        m_client.SetPassword(kPassword);
        m_client.SetTimeout(10000);
    }
    CSimulatedScanner& Scanner() { return *m_pScanner; }

    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& call : m_messages.Calls())
            texts.push_back(call.strText);
        return texts;
    }

    // The listing as "name|date|size|dir" rows, in the server's order.
    std::vector<std::string> ListRows()
    {
        std::vector<std::string> rows;
        if (m_client.FindFirst()) {
            BOOL bMore = TRUE;
            while (bMore) {
                bMore = m_client.FindStep();
                rows.push_back(m_client.GetFileName() + "|" + m_client.GetFileTimeText() + "|" +
                               m_client.GetFileSizeText() + "|" + (m_client.IsDirectory() ? "dir" : "file"));
            }
        }
        m_client.FindEnd();
        return rows;
    }

    CMessageBoxRecorder m_messages;
    std::unique_ptr<CSimulatedScanner> m_pScanner;
    CShowingFtpClient m_client;
};

}  // namespace kv::test
