// The built backend called as a frontend calls it (the library loaded, its sane_korvel_* entry
// points looked up): the option rules, the authorization request of a changed mailbox, and a
// cancel from another thread in the middle of a page, and a cancel that allocates and frees
// nothing yet leaves no staged copy behind.
#include "support/scanner/SimulatedScanner.h"

#include "SaneTestBed.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sane/sane.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

// Every allocation and release through operator new and delete in the process (the backend's
// included) is counted while g_bCounting is set.
#if defined(__GNUC__) && !defined(__clang__)
// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
std::atomic<bool> g_bCounting{false};
std::atomic<int> g_nHeapCalls{0};

void CountHeapCall()
{
    if (g_bCounting.load())
        g_nHeapCalls.fetch_add(1);
}

void* operator new(std::size_t nSize)
{
    CountHeapCall();
    if (void* p = std::malloc(nSize != 0 ? nSize : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t nSize)
{
    return operator new(nSize);
}
void* operator new(std::size_t nSize, const std::nothrow_t&) noexcept
{
    CountHeapCall();
    return std::malloc(nSize != 0 ? nSize : 1);
}
void* operator new[](std::size_t nSize, const std::nothrow_t&) noexcept
{
    return operator new(nSize, std::nothrow);
}
void operator delete(void* p) noexcept
{
    CountHeapCall();
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}

namespace {

namespace fs = std::filesystem;

// The heap calls made while fn runs.
template <typename Fn>
int HeapCallsOf(Fn&& fn)
{
    g_nHeapCalls.store(0);
    g_bCounting.store(true);
    fn();
    g_bCounting.store(false);
    return g_nHeapCalls.load();
}

// An option number past the last option.
constexpr SANE_Int kOptionBeyond = 99;

// The resources asked for and the password the test's "user" gives.
std::vector<std::string> g_astrResources;
std::string g_strAnswer;

void Authorize(SANE_String_Const pszResource, SANE_Char* pszUser, SANE_Char* pszPassword)
{
    g_astrResources.emplace_back(pszResource);
    std::strncpy(pszUser, "ignored", SANE_MAX_USERNAME_LEN - 1);
    std::strncpy(pszPassword, g_strAnswer.c_str(), SANE_MAX_PASSWORD_LEN - 1);
}

struct CBackend {
    CBackend()
    {
        m_hLibrary = dlopen(KV_SANE_BACKEND_DIR "/libsane-korvel.so.1", RTLD_NOW | RTLD_LOCAL);
        if (m_hLibrary == nullptr)
            throw std::runtime_error(dlerror());
        init = Symbol<decltype(init)>("init");
        exit = Symbol<decltype(exit)>("exit");
        open = Symbol<decltype(open)>("open");
        close = Symbol<decltype(close)>("close");
        descriptor = Symbol<decltype(descriptor)>("get_option_descriptor");
        control = Symbol<decltype(control)>("control_option");
        parameters = Symbol<decltype(parameters)>("get_parameters");
        start = Symbol<decltype(start)>("start");
        read = Symbol<decltype(read)>("read");
        cancel = Symbol<decltype(cancel)>("cancel");
        ioMode = Symbol<decltype(ioMode)>("set_io_mode");
        selectFd = Symbol<decltype(selectFd)>("get_select_fd");
    }
    ~CBackend() { dlclose(m_hLibrary); }
    template <typename T>
    T Symbol(const std::string& strName) const
    {
        void* p = dlsym(m_hLibrary, ("sane_korvel_" + strName).c_str());
        if (p == nullptr)
            throw std::runtime_error("no sane_korvel_" + strName);
        return reinterpret_cast<T>(p);
    }
    // The option of that name, -1 when there is none.
    int Find(SANE_Handle h, const std::string& strName) const
    {
        for (int n = 1; const SANE_Option_Descriptor* p = descriptor(h, n); ++n)
            if (p->name != nullptr && strName == p->name)
                return n;
        return -1;
    }
    std::vector<std::string> Documents(SANE_Handle h) const
    {
        std::vector<std::string> names;
        for (const SANE_String_Const* p = descriptor(h, Find(h, "document"))->constraint.string_list; *p != nullptr;
             ++p)
            names.emplace_back(*p);
        std::sort(names.begin() + 1, names.end());
        return names;
    }
    SANE_Status SetWord(SANE_Handle h, const char* pszName, SANE_Word nValue, SANE_Int* pInfo = nullptr) const
    {
        return control(h, Find(h, pszName), SANE_ACTION_SET_VALUE, &nValue, pInfo);
    }

    void* m_hLibrary = nullptr;
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
    void (*exit)() = nullptr;
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    const SANE_Option_Descriptor* (*descriptor)(SANE_Handle, SANE_Int) = nullptr;
    SANE_Status (*control)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
    SANE_Status (*parameters)(SANE_Handle, SANE_Parameters*) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;
    SANE_Status (*ioMode)(SANE_Handle, SANE_Bool) = nullptr;
    SANE_Status (*selectFd)(SANE_Handle, SANE_Int*) = nullptr;
};

class BackendApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SANE_CONFIG_DIR", m_bed.ConfigFolder().c_str(), 1);
        kv::test::CScannerOptions options;
        options.m_mailboxes = {{"001", "1001"}, {"002", "2002"}};
        m_pScanner = std::make_unique<kv::test::CSimulatedScanner>(options);
        m_pScanner->Start();
        m_bed.SaveSettings("127.0.0.1", m_pScanner->Port(), 1, "1001");
        g_astrResources.clear();
        g_strAnswer = "2002";
        SANE_Int nVersion = 0;
        ASSERT_EQ(m_backend.init(&nVersion, &Authorize), SANE_STATUS_GOOD);
        EXPECT_EQ(SANE_VERSION_MAJOR(nVersion), 1);
    }
    void TearDown() override
    {
        if (m_hDevice != nullptr)
            m_backend.close(m_hDevice);
        m_backend.exit();
        ::unsetenv("SANE_CONFIG_DIR");
    }

    kv::test::CSaneTestBed m_bed;
    std::unique_ptr<kv::test::CSimulatedScanner> m_pScanner;
    CBackend m_backend;
    SANE_Handle m_hDevice = nullptr;
};

TEST_F(BackendApiTest, AChangedMailboxAsksForItsPasswordOnceAndReloadsTheDocuments)
{
    const std::string strDocument = m_bed.MakeDocument(kv::test::MixedDocumentCommands()[1].second);
    m_pScanner->PutDocument("001", "a.tif", strDocument);
    m_pScanner->PutDocument("002", "x.tif", strDocument);
    m_pScanner->PutDocument("002", "y.tif", strDocument);
    // The dll backend hands the name over without its "korvel:" prefix.
    ASSERT_EQ(m_backend.open("127.0.0.1", &m_hDevice), SANE_STATUS_GOOD);
    EXPECT_EQ(m_backend.Documents(m_hDevice), (std::vector<std::string>{"All documents", "a.tif"}));
    EXPECT_TRUE(g_astrResources.empty()) << "the saved password opened mailbox 1";

    SANE_Int nInfo = 0;
    EXPECT_EQ(m_backend.SetWord(m_hDevice, "mailbox", 2, &nInfo), SANE_STATUS_GOOD);
    EXPECT_EQ(nInfo & SANE_INFO_RELOAD_OPTIONS, SANE_INFO_RELOAD_OPTIONS);
    EXPECT_EQ(g_astrResources, std::vector<std::string>{"korvel:127.0.0.1/2"});
    EXPECT_EQ(m_backend.Documents(m_hDevice), (std::vector<std::string>{"All documents", "x.tif", "y.tif"}));
    EXPECT_EQ(m_backend.SetWord(m_hDevice, "mailbox", 2), SANE_STATUS_GOOD);
    EXPECT_EQ(g_astrResources.size(), 1u) << "the password that worked is kept";

    // A refused password leaves the mailbox as it was.
    g_strAnswer = "wrong";
    EXPECT_EQ(m_backend.SetWord(m_hDevice, "mailbox", 3), SANE_STATUS_ACCESS_DENIED);
    SANE_Word nMailbox = 0;
    EXPECT_EQ(
        m_backend.control(m_hDevice, m_backend.Find(m_hDevice, "mailbox"), SANE_ACTION_GET_VALUE, &nMailbox, nullptr),
        SANE_STATUS_GOOD);
    EXPECT_EQ(nMailbox, 2);
}

TEST_F(BackendApiTest, BadValuesAndReadOnlyOptionsAreRefused)
{
    ASSERT_EQ(m_backend.open("korvel:127.0.0.1", &m_hDevice), SANE_STATUS_GOOD);
    char szText[64] = "Mailbox";
    SANE_Word nResolution = 0;
    struct Case {
        const char* pszName;
        SANE_Action action;
        void* pValue;
    };
    SANE_Word nOutOfRange = 100000, nNotBool = 2, nNegative = -1;
    char szUnknown[64] = "no-such.tif";
    const Case cases[] = {
        {"mailbox", SANE_ACTION_SET_VALUE, &nOutOfRange},
        {"mailbox", SANE_ACTION_SET_VALUE, &nNegative},
        {"mailbox", SANE_ACTION_SET_AUTO, &nOutOfRange},
        {"delete-after-transfer", SANE_ACTION_SET_VALUE, &nNotBool},
        {"document", SANE_ACTION_SET_VALUE, szUnknown},
        {"source", SANE_ACTION_SET_VALUE, szText},
        {"resolution", SANE_ACTION_GET_VALUE, &nResolution},  // inactive without a page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(m_backend.control(m_hDevice, m_backend.Find(m_hDevice, c.pszName), c.action, c.pValue, nullptr),
                  SANE_STATUS_INVAL);
    }
    EXPECT_EQ(m_backend.control(m_hDevice, kOptionBeyond, SANE_ACTION_GET_VALUE, &nResolution, nullptr),
              SANE_STATUS_INVAL);
    EXPECT_EQ(m_backend.descriptor(m_hDevice, kOptionBeyond), nullptr);
    EXPECT_EQ(m_backend.ioMode(m_hDevice, SANE_TRUE), SANE_STATUS_UNSUPPORTED);
    EXPECT_EQ(m_backend.ioMode(m_hDevice, SANE_FALSE), SANE_STATUS_GOOD);
    SANE_Int fd = -1;
    EXPECT_EQ(m_backend.selectFd(m_hDevice, &fd), SANE_STATUS_UNSUPPORTED);
    SANE_Handle hOther = nullptr;
    EXPECT_EQ(m_backend.open("127.0.0.1:0", &hOther), SANE_STATUS_INVAL);
}

// A cancel from another thread, once while the document downloads (the call at work ends the
// transfer) and once between two reads of a page (the cancel ends it itself).
TEST_F(BackendApiTest, ACancelFromAnotherThreadEndsTheTransferAndKeepsTheDocument)
{
    kv::test::CScannerOptions options;
    options.m_faults = {"--slow-data=400000"};
    kv::test::CSimulatedScanner slow(options);
    slow.Start();
    m_bed.SaveSettings("127.0.0.1", slow.Port(), 1, "1001");
    slow.PutDocument(
        "001", "big.tif",
        m_bed.MakeDocument("convert -size 1000x1000 xc:gray40 -colorspace Gray -depth 8 -compress none \"$OUT\""));
    ASSERT_EQ(m_backend.open("127.0.0.1", &m_hDevice), SANE_STATUS_GOOD);
    const auto staged = [this] { return kv::test::CSaneTestBed::FilesIn(m_bed.SaveFolder()); };
    const auto mailbox = [&slow] { return kv::test::CSaneTestBed::FilesIn(slow.Mailbox("001")); };

    std::thread downloadCanceller([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (staged().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_backend.cancel(m_hDevice);
    });
    EXPECT_EQ(m_backend.start(m_hDevice), SANE_STATUS_CANCELLED);
    downloadCanceller.join();
    EXPECT_TRUE(staged().empty());
    EXPECT_EQ(mailbox(), std::vector<std::string>{"big.tif"});

    ASSERT_EQ(m_backend.start(m_hDevice), SANE_STATUS_GOOD);
    SANE_Parameters parameters{};
    ASSERT_EQ(m_backend.parameters(m_hDevice, &parameters), SANE_STATUS_GOOD);
    EXPECT_EQ(parameters.format, SANE_FRAME_GRAY);
    EXPECT_EQ(parameters.depth, 8);
    EXPECT_EQ(parameters.lines, 1000);
    EXPECT_EQ(parameters.bytes_per_line, 1000);
    EXPECT_EQ(parameters.last_frame, SANE_TRUE);
    std::vector<SANE_Byte> buffer(1000);
    SANE_Int nLength = 0;
    ASSERT_EQ(m_backend.read(m_hDevice, buffer.data(), static_cast<SANE_Int>(buffer.size()), &nLength),
              SANE_STATUS_GOOD);
    std::thread([&] { m_backend.cancel(m_hDevice); }).join();
    EXPECT_TRUE(staged().empty());
    EXPECT_EQ(m_backend.read(m_hDevice, buffer.data(), static_cast<SANE_Int>(buffer.size()), &nLength),
              SANE_STATUS_CANCELLED);
    EXPECT_EQ(mailbox(), std::vector<std::string>{"big.tif"});

    // The next start begins again with the document, which leaves once read to its end.
    ASSERT_EQ(m_backend.start(m_hDevice), SANE_STATUS_GOOD);
    std::size_t nTotal = 0;
    SANE_Status status = SANE_STATUS_GOOD;
    while ((status = m_backend.read(m_hDevice, buffer.data(), static_cast<SANE_Int>(buffer.size()), &nLength)) ==
           SANE_STATUS_GOOD)
        nTotal += static_cast<std::size_t>(nLength);
    EXPECT_EQ(status, SANE_STATUS_EOF);
    EXPECT_EQ(nTotal, 1000u * 1000u);
    EXPECT_EQ(m_backend.start(m_hDevice), SANE_STATUS_NO_DOCS);
    EXPECT_TRUE(mailbox().empty());
}

// A cancel between reads, as scanimage's Ctrl-C handler makes it: it allocates and frees
// nothing (so it cannot block on the heap's lock a signal interrupted), yet the staged copy is
// gone when it returns; the next call does the rest of the clean-up.
TEST_F(BackendApiTest, ACancelBetweenReadsTouchesNoHeapAndLeavesNoStagedCopy)
{
    // A name past any short-string buffer, so a clean-up that copies it would allocate.
    const std::string strName = "a-document-name-longer-than-short-strings.tif";
    m_pScanner->PutDocument(
        "001", strName,
        m_bed.MakeDocument("convert -size 300x200 xc:gray40 -colorspace Gray -depth 8 -compress none \"$OUT\""));
    ASSERT_EQ(m_backend.open("127.0.0.1", &m_hDevice), SANE_STATUS_GOOD);
    const auto staged = [this] { return kv::test::CSaneTestBed::FilesIn(m_bed.SaveFolder()); };

    // The counting sees the backend's own allocations.
    EXPECT_GT(HeapCallsOf([&] { ASSERT_EQ(m_backend.start(m_hDevice), SANE_STATUS_GOOD); }), 0);
    std::vector<SANE_Byte> buffer(300);
    SANE_Int nLength = 0;
    ASSERT_EQ(m_backend.read(m_hDevice, buffer.data(), static_cast<SANE_Int>(buffer.size()), &nLength),
              SANE_STATUS_GOOD);
    ASSERT_EQ(staged().size(), 1u);

    EXPECT_EQ(HeapCallsOf([&] { m_backend.cancel(m_hDevice); }), 0);
    EXPECT_TRUE(staged().empty());
    EXPECT_EQ(m_backend.read(m_hDevice, buffer.data(), static_cast<SANE_Int>(buffer.size()), &nLength),
              SANE_STATUS_CANCELLED);
    EXPECT_EQ(nLength, 0);
    // Before a new start nothing is known of a page.
    SANE_Parameters parameters{};
    ASSERT_EQ(m_backend.parameters(m_hDevice, &parameters), SANE_STATUS_GOOD);
    EXPECT_EQ(parameters.lines, -1);
    EXPECT_EQ(kv::test::CSaneTestBed::FilesIn(m_pScanner->Mailbox("001")), std::vector<std::string>{strName});

    // A cancel with nothing staged is as quiet, and the device starts again afterwards.
    EXPECT_EQ(HeapCallsOf([&] { m_backend.cancel(m_hDevice); }), 0);
    EXPECT_EQ(m_backend.start(m_hDevice), SANE_STATUS_GOOD);
    EXPECT_EQ(m_backend.read(m_hDevice, buffer.data(), static_cast<SANE_Int>(buffer.size()), &nLength),
              SANE_STATUS_GOOD);
    EXPECT_EQ(nLength, 300);
}

}  // namespace
