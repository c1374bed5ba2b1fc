// A scripted FTP server on loopback for protocol edge cases a real server never shows:
// each step waits for one command and answers with fixed bytes. Replies "<PASV-ELSEWHERE>"
// (a PASV reply naming another host, with this server's data port), "<DATA>" (serves the data
// on the data listener) and "<CLOSE>" (hangs up) are acted out.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace kv::test {

class CFakeFtpServer {
public:
    struct Step {
        std::string strExpect;  // command prefix; empty: send without waiting
        std::string strReply;   // sent as it is
    };

    explicit CFakeFtpServer(std::vector<Step> steps, std::string strData = {})
        : m_steps(std::move(steps)), m_strData(std::move(strData))
    {
        m_nListen = Listen(m_nPort);
        m_nDataListen = Listen(m_nDataPort);
        m_thread = std::thread([this] { Run(); });
    }
    ~CFakeFtpServer()
    {
        ::shutdown(m_nListen, SHUT_RDWR);
        ::close(m_nListen);
        m_thread.join();
    }
    unsigned short Port() const { return m_nPort; }
    // The commands received; read after the client is done.
    const std::vector<std::string>& Commands() const { return m_commands; }

private:
    static int Listen(unsigned short& nPort)
    {
        const int nFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(nFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(nFd, 4);
        socklen_t nLength = sizeof address;
        ::getsockname(nFd, reinterpret_cast<sockaddr*>(&address), &nLength);
        nPort = ntohs(address.sin_port);
        return nFd;
    }
    static void SendText(int nFd, const std::string& strText)
    {
        std::size_t nDone = 0;
        while (nDone < strText.size()) {
            const ssize_t n = ::send(nFd, strText.data() + nDone, strText.size() - nDone, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            nDone += static_cast<std::size_t>(n);
        }
    }
    void Run()
    {
        const int nFd = ::accept(m_nListen, nullptr, nullptr);
        if (nFd < 0)
            return;
        std::string strPending;
        for (const Step& step : m_steps) {
            if (!step.strExpect.empty()) {
                std::string strLine;
                for (;;) {
                    const std::size_t nLf = strPending.find("\r\n");
                    if (nLf != std::string::npos) {
                        strLine = strPending.substr(0, nLf);
                        strPending.erase(0, nLf + 2);
                        break;
                    }
                    char buffer[512];
                    const ssize_t n = ::recv(nFd, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        ::close(nFd);
                        return;
                    }
                    strPending.append(buffer, static_cast<std::size_t>(n));
                }
                m_commands.push_back(strLine);
            }
            if (step.strReply == "<CLOSE>") {
                ::close(nFd);
                ::close(m_nDataListen);
                return;
            }
            if (step.strReply == "<PASV-ELSEWHERE>") {
                SendText(nFd,
                         "227 Entering Passive Mode (192,0,2,7," + std::to_string(m_nDataPort >> 8) + "," +
                             std::to_string(m_nDataPort & 0xFF) + ")\r\n");
                continue;
            }
            if (step.strReply == "<DATA>") {
                const int nData = ::accept(m_nDataListen, nullptr, nullptr);
                SendText(nData, m_strData);
                ::close(nData);
                continue;
            }
            SendText(nFd, step.strReply);
        }
        // Hold the connection until the client closes it.
        char buffer[512];
        while (::recv(nFd, buffer, sizeof buffer, 0) > 0) { }
        ::close(nFd);
        ::close(m_nDataListen);
    }

    std::vector<Step> m_steps;
    int m_nListen = -1;
    unsigned short m_nPort = 0;
    std::string m_strData;
    int m_nDataListen = -1;
    unsigned short m_nDataPort = 0;
    std::vector<std::string> m_commands;
    std::thread m_thread;
};

}  // namespace kv::test
