// Directory listings: MLSD when the server offers it, else LIST, read with bounded lines.
#include "platform/inet/FtpConnection.h"
#include "platform/inet/InternetException.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>

using kv::inet::CFtpFileEntry;
using kv::inet::CFtpReply;
using kv::inet::CSocket;
using kv::inet::CSocketAddress;

namespace {

std::pair<std::string, std::string> SplitMask(const std::string& strMask)
{
    const std::size_t nSlash = strMask.rfind('/');
    if (nSlash == std::string::npos)
        return {std::string(), strMask.empty() ? std::string("*") : strMask};
    std::string strFolder = nSlash == 0 ? std::string(1, '/') : strMask.substr(0, nSlash);
    std::string strName = strMask.substr(nSlash + 1);
    return {strFolder, strName.empty() ? std::string("*") : strName};
}

}  // namespace

std::vector<CFtpFileEntry> CFtpConnection::ListFiles(const std::string& strMask, std::size_t nMaxBytes)
{
    EnsureIdle();
    // Begun before LearnFeatures, so that whatever it waits for counts against this listing's
    // allowance.
    m_control.BeginOperation();
    LearnFeatures();
    const std::pair<std::string, std::string> folderAndMask = SplitMask(strMask);
    const std::string& strFolder = folderAndMask.first;
    const std::string& strNameMask = folderAndMask.second;
    const auto command = [&](const char* pszVerb) {
        std::string strCommand = pszVerb;
        if (!strFolder.empty()) {
            strCommand += ' ';
            strCommand += strFolder;
        }
        return strCommand;
    };

    CTransferStart start = StartTransfer(command(m_bMachineListing ? "MLSD" : "LIST"));
    if (!start.m_bAccepted && m_bMachineListing && (start.m_reply.m_nCode == 500 || start.m_reply.m_nCode == 502)) {
        // Cleared before the retry because addLine picks its parser by this flag; LIST lines would
        // fail in ParseMlsdLine.
        m_bMachineListing = false;
        start = StartTransfer(command("LIST"));
    }
    if (!start.m_bAccepted) {
        if (start.m_reply.m_nCode == 450 || start.m_reply.m_nCode == 550)
            return {};  // nothing there
        m_control.ThrowReply(start.m_reply);
    }

    std::vector<CFtpFileEntry> entries;
    std::size_t nNameBytes = 0;
    const kv::inet::CListingDate today = kv::inet::ListingDateNow();
    const auto addLine = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || entries.size() >= kMaxListingEntries)
            return;
        auto entry = m_bMachineListing ? kv::inet::ParseMlsdLine(line) : kv::inet::ParseListLine(line, today);
        // The mask is applied here, as the command names only the folder. A name that would pass
        // the byte limit is dropped, while a shorter one after it may still fit.
        if (entry && kv::inet::MatchFileMask(strNameMask, entry->m_strName) &&
            nNameBytes + entry->m_strName.size() <= kMaxListingNameBytes) {
            nNameBytes += entry->m_strName.size();
            entries.push_back(std::move(*entry));
        }
    };

    try {
        // A server that answered at once with 2xx may leave no open data connection; the list then
        // stays empty.
        if (start.m_data.IsOpen()) {
            std::vector<char> buffer(65536);
            std::string line;
            bool bOverlong = false;  // an over-long line is skipped up to its end
            std::size_t nTotal = 0;
            kv::inet::CLowSpeedGuard lowSpeed(m_control.Timeouts().m_dwDataReceive);
            for (;;) {
                const kv::inet::Clock::time_point before = kv::inet::Clock::now();
                const std::size_t nRead = start.m_data.ReceiveSome(buffer.data(), buffer.size(), lowSpeed.IdleLimit());
                lowSpeed.Account(nRead, kv::inet::Clock::now() - before);
                if (nRead == 0)
                    break;
                nTotal += nRead;
                // Counts raw bytes, including lines that are skipped or do not match, so the limit
                // bounds the whole transfer.
                if (nTotal > nMaxBytes)
                    throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
                std::string_view chunk(buffer.data(), nRead);
                while (!chunk.empty()) {
                    const std::size_t nLf = chunk.find('\n');
                    const std::string_view piece = chunk.substr(0, nLf);
                    if (!bOverlong) {
                        // With 4000 characters held, a piece of 97 makes 4097 and drops the line.
                        // bOverlong then outlasts this chunk, so the tail of the line is not taken
                        // for a new entry.
                        if (line.size() + piece.size() > kMaxListingLine) {
                            bOverlong = true;
                            line.clear();
                        } else {
                            line.append(piece);
                        }
                    }
                    if (nLf == std::string_view::npos)
                        break;
                    if (!bOverlong)
                        addLine(line);
                    line.clear();
                    bOverlong = false;
                    chunk.remove_prefix(nLf + 1);
                }
            }
            // The last line may lack its line feed.
            if (!bOverlong && !line.empty())
                addLine(line);
            start.m_data.Close();
        }
        // Only a 1xx start has a final reply still to come; after a 2xx this read would wait for
        // nothing. The entries are returned only once that reply is 2xx.
        if (start.m_reply.Kind() == 1) {
            const CFtpReply done = m_control.ReadReply();
            if (done.Kind() != 2)
                m_control.ThrowReply(done);
        }
    } catch (const CInternetException& e) {
        // An extended error comes from a final reply that was read whole, so the connection stays
        // usable. After other errors that reply may still be pending and would be taken for the
        // answer to the next command.
        if (e.m_dwError != ERROR_INTERNET_EXTENDED_ERROR)
            m_control.MarkBroken();
        throw;
    }
    return entries;
}
