/*
 * Keeps mailbox passwords in the desktop's Secret Service through libsecret, which is loaded at
 * run time, so that a system without it merely lacks this storage. Storing, looking up and
 * clearing take the same path: SecretServiceAvailable is asked first, Library gives the function
 * pointers, a CBoundedCall carries the asynchronous request and waits for a limited time, and the
 * matching finish function yields the outcome or an error text. Built without libsecret, the three
 * calls fail with a message.
 */
#include "settings/SecretService.h"

#include "platform/Environment.h"

#include <sys/stat.h>

#ifdef KV_HAVE_LIBSECRET
#include <dlfcn.h>
#include <libsecret/secret.h>

#include <mutex>
#endif

namespace kv::settings {

namespace {

// Looks for signs of a session bus without connecting to it: either the address variable is set,
// or the runtime directory holds a socket named bus. With /run/user/1000 as the directory, that is
// /run/user/1000/bus. A relative directory is ignored.
bool SessionBusKnown()
{
    if (!kv::platform::GetEnv("DBUS_SESSION_BUS_ADDRESS").empty())
        return true;
    const std::string strRuntime = kv::platform::GetEnv("XDG_RUNTIME_DIR");
    struct stat st { };
    return !strRuntime.empty() && strRuntime[0] == '/' && ::stat((strRuntime + "/bus").c_str(), &st) == 0 &&
        S_ISSOCK(st.st_mode);
}

#ifdef KV_HAVE_LIBSECRET

// The entry points of libsecret and GLib that the calls below use, looked up once.
struct CSecretLibrary {
    // decltype takes the exact function types from the headers without using the functions
    // themselves, so these fields create no link-time dependency.
    decltype(&secret_password_store) pStore = nullptr;
    decltype(&secret_password_store_finish) pStoreFinish = nullptr;
    decltype(&secret_password_lookup) pLookup = nullptr;
    decltype(&secret_password_lookup_finish) pLookupFinish = nullptr;
    decltype(&secret_password_clear) pClear = nullptr;
    decltype(&secret_password_clear_finish) pClearFinish = nullptr;
    decltype(&secret_password_free) pPasswordFree = nullptr;
    decltype(&g_main_context_new) pContextNew = nullptr;
    decltype(&g_main_context_unref) pContextUnref = nullptr;
    decltype(&g_main_context_push_thread_default) pPushDefault = nullptr;
    decltype(&g_main_context_pop_thread_default) pPopDefault = nullptr;
    decltype(&g_main_context_iteration) pIteration = nullptr;
    decltype(&g_timeout_source_new) pTimeoutNew = nullptr;
    decltype(&g_source_set_callback) pSourceSetCallback = nullptr;
    decltype(&g_source_attach) pSourceAttach = nullptr;
    decltype(&g_source_destroy) pSourceDestroy = nullptr;
    decltype(&g_source_unref) pSourceUnref = nullptr;
    decltype(&g_cancellable_new) pCancellableNew = nullptr;
    decltype(&g_cancellable_cancel) pCancel = nullptr;
    decltype(&g_object_unref) pObjectUnref = nullptr;
    decltype(&g_object_ref) pObjectRef = nullptr;
    decltype(&g_error_free) pErrorFree = nullptr;
    // True once every pointer above was found. Otherwise some of them may be null, so none may be
    // called.
    bool bLoaded = false;
};

// T is deduced from the field passed in, so the looked-up address gets that field's type. A
// missing symbol gives false, which ends the chain of lookups in Library.
template <typename T>
bool Resolve(void* pHandle, const char* pszName, T& pFunction)
{
    pFunction = reinterpret_cast<T>(::dlsym(pHandle, pszName));
    return pFunction != nullptr;
}

// Loads the library on the first call, and call_once makes other threads wait until that is done.
// A failure is remembered too: a library installed later is not noticed until the program
// restarts.
const CSecretLibrary& Library()
{
    static CSecretLibrary library;
    static std::once_flag once;
    std::call_once(once, [] {
        // Never unloaded (RTLD_NODELETE): GLib's bus thread outlives every call.
        void* pHandle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (pHandle == nullptr)
            return;
        CSecretLibrary& l = library;
        // The GLib names are found through the same handle, because dlsym also searches the
        // libraries that the opened one depends on.
        l.bLoaded = Resolve(pHandle, "secret_password_store", l.pStore) &&
            Resolve(pHandle, "secret_password_store_finish", l.pStoreFinish) &&
            Resolve(pHandle, "secret_password_lookup", l.pLookup) &&
            Resolve(pHandle, "secret_password_lookup_finish", l.pLookupFinish) &&
            Resolve(pHandle, "secret_password_clear", l.pClear) &&
            Resolve(pHandle, "secret_password_clear_finish", l.pClearFinish) &&
            Resolve(pHandle, "secret_password_free", l.pPasswordFree) &&
            Resolve(pHandle, "g_main_context_new", l.pContextNew) &&
            Resolve(pHandle, "g_main_context_unref", l.pContextUnref) &&
            Resolve(pHandle, "g_main_context_push_thread_default", l.pPushDefault) &&
            Resolve(pHandle, "g_main_context_pop_thread_default", l.pPopDefault) &&
            Resolve(pHandle, "g_main_context_iteration", l.pIteration) &&
            Resolve(pHandle, "g_timeout_source_new", l.pTimeoutNew) &&
            Resolve(pHandle, "g_source_set_callback", l.pSourceSetCallback) &&
            Resolve(pHandle, "g_source_attach", l.pSourceAttach) &&
            Resolve(pHandle, "g_source_destroy", l.pSourceDestroy) &&
            Resolve(pHandle, "g_source_unref", l.pSourceUnref) &&
            Resolve(pHandle, "g_cancellable_new", l.pCancellableNew) &&
            Resolve(pHandle, "g_cancellable_cancel", l.pCancel) && Resolve(pHandle, "g_object_unref", l.pObjectUnref) &&
            Resolve(pHandle, "g_object_ref", l.pObjectRef) && Resolve(pHandle, "g_error_free", l.pErrorFree);
    });
    return library;
}

// Server and mailbox together identify a password, so storing again for the same pair replaces the
// old one. Both are declared as strings, which is why callers turn the mailbox number into text.
// Changing the schema name or the attributes would leave passwords already stored unfound.
const SecretSchema& MailboxSchema()
{
    static const SecretSchema schema = {"com.verdane.Korvel7020K.Mailbox",
                                        SECRET_SCHEMA_NONE,
                                        {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"mailbox", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return schema;
}

// One asynchronous call run on a main context of its own until it answers or the wait ends;
// then it is cancelled and its answer (cancelled) awaited a moment more.
class CBoundedCall {
public:
    // The context must be the thread's default before the request starts, because GLib delivers
    // the answer to the context that was the default at that moment. So this object is created
    // first and the library function called after it.
    explicit CBoundedCall(const CSecretLibrary& lib) : m_lib(lib)
    {
        m_pContext = m_lib.pContextNew();
        m_lib.pPushDefault(m_pContext);
        m_pCancellable = m_lib.pCancellableNew();
    }
    // Has to run on the thread that ran the constructor, since the context is popped from that
    // thread's stack. Popping comes before the last reference is dropped.
    ~CBoundedCall()
    {
        if (m_pResult != nullptr)
            m_lib.pObjectUnref(m_pResult);
        m_lib.pObjectUnref(m_pCancellable);
        m_lib.pPopDefault(m_pContext);
        m_lib.pContextUnref(m_pContext);
    }
    CBoundedCall(const CBoundedCall&) = delete;
    CBoundedCall& operator=(const CBoundedCall&) = delete;

    GCancellable* Cancellable() const { return m_pCancellable; }
    static void OnReady(GObject*, GAsyncResult* pResult, gpointer pData)
    {
        auto* pCall = static_cast<CBoundedCall*>(pData);
        // GLib guarantees the result just for the duration of this callback. The extra reference
        // keeps it until the destructor, so callers of Wait must not release it.
        pCall->m_pResult = static_cast<GAsyncResult*>(pCall->m_lib.pObjectRef(pResult));
    }
    // The call's result once it answered; null when it did not in time.
    GAsyncResult* Wait(std::string& strError)
    {
        // A late answer can still arrive during the extra wait after cancelling. Then strError is
        // already filled but the result is returned, and the caller's finish function decides
        // between success and failure.
        if (!RunUntil(kSecretWaitMs)) {
            m_lib.pCancel(m_pCancellable);
            // Gives the cancelled request time to run its callback while this object, whose
            // address it holds, still exists.
            RunUntil(500);
            strError = "the Secret Service did not answer within " + std::to_string(kSecretWaitMs) + " ms";
            if (m_pResult == nullptr)
                return nullptr;
        }
        return m_pResult;
    }
    bool TimedOut() const { return m_bTimedOut; }

private:
    static gboolean OnTimeout(gpointer pData)
    {
        static_cast<CBoundedCall*>(pData)->m_bTimedOut = true;
        return G_SOURCE_REMOVE;
    }
    // Runs the private context until OnReady has stored a result or the timer has fired, and tells
    // whether there is a result. The flag is reset first because Wait may call this twice.
    bool RunUntil(unsigned nMilliseconds)
    {
        m_bTimedOut = false;
        GSource* pTimeout = m_lib.pTimeoutNew(nMilliseconds);
        m_lib.pSourceSetCallback(pTimeout, &CBoundedCall::OnTimeout, this, nullptr);
        m_lib.pSourceAttach(pTimeout, m_pContext);
        // TRUE makes each iteration sleep until something is ready. The timer sits on the same
        // context, so the loop wakes up even if no answer comes.
        while (m_pResult == nullptr && !m_bTimedOut)
            m_lib.pIteration(m_pContext, TRUE);
        // Destroying detaches the timer, so that it cannot fire during a later run; the unref then
        // gives up the reference held here.
        m_lib.pSourceDestroy(pTimeout);
        m_lib.pSourceUnref(pTimeout);
        return m_pResult != nullptr;
    }

    const CSecretLibrary& m_lib;
    GMainContext* m_pContext = nullptr;
    GCancellable* m_pCancellable = nullptr;
    GAsyncResult* m_pResult = nullptr;
    bool m_bTimedOut = false;
};

// Takes over the error: the message is copied before the error is freed, so pError must not be
// used afterwards. A null error gives a general text.
std::string TakeError(const CSecretLibrary& lib, GError* pError)
{
    std::string strText = pError != nullptr && pError->message != nullptr ? pError->message : "unknown failure";
    if (pError != nullptr)
        lib.pErrorFree(pError);
    return strText;
}

#endif  // KV_HAVE_LIBSECRET

}  // namespace

bool SecretServiceAvailable()
{
    // These tests come first so that libsecret is not loaded when storage is switched off or there
    // is no bus. A true answer does not prove that a service is running on the bus; the calls
    // themselves find that out.
    if (kv::platform::GetEnv("KV_SECRET_SERVICE") == "off" || !SessionBusKnown())
        return false;
#ifdef KV_HAVE_LIBSECRET
    return Library().bLoaded;
#else
    return false;
#endif
}

bool StoreMailboxSecret(const std::string& strServer, int nMailbox, const std::string& strPassword,
                        std::string& strError)
{
#ifdef KV_HAVE_LIBSECRET
    if (!SecretServiceAvailable()) {
        strError = "no Secret Service";
        return false;
    }
    const CSecretLibrary& lib = Library();
    const std::string strMailbox = std::to_string(nMailbox);
    const std::string strLabel = "Korvel 7020K mailbox " + strMailbox + " on " + strServer;
    CBoundedCall call(lib);
    // The label is for people to read; the attribute pairs after the callback data are what a
    // lookup matches. They are a variable argument list, so the closing null is required.
    lib.pStore(&MailboxSchema(), SECRET_COLLECTION_DEFAULT, strLabel.c_str(), strPassword.c_str(), call.Cancellable(),
               &CBoundedCall::OnReady, &call, "server", strServer.c_str(), "mailbox", strMailbox.c_str(), nullptr);
    GAsyncResult* pResult = call.Wait(strError);
    if (pResult == nullptr)
        return false;
    GError* pError = nullptr;
    if (!lib.pStoreFinish(pResult, &pError)) {
        strError = TakeError(lib, pError);
        return false;
    }
    return true;
#else
    (void)strServer;
    (void)nMailbox;
    (void)strPassword;
    strError = "built without libsecret";
    return false;
#endif
}

// An empty result has two meanings. If the service answered in time and strError was left
// untouched, no password is stored for this pair; otherwise strError says what failed. A caller
// that needs the difference has to pass in an empty strError.
std::optional<std::string> LookupMailboxSecret(const std::string& strServer, int nMailbox, std::string& strError)
{
#ifdef KV_HAVE_LIBSECRET
    if (!SecretServiceAvailable()) {
        strError = "no Secret Service";
        return std::nullopt;
    }
    const CSecretLibrary& lib = Library();
    const std::string strMailbox = std::to_string(nMailbox);
    CBoundedCall call(lib);
    lib.pLookup(&MailboxSchema(), call.Cancellable(), &CBoundedCall::OnReady, &call, "server", strServer.c_str(),
                "mailbox", strMailbox.c_str(), nullptr);
    GAsyncResult* pResult = call.Wait(strError);
    if (pResult == nullptr)
        return std::nullopt;
    GError* pError = nullptr;
    gchar* pszPassword = lib.pLookupFinish(pResult, &pError);
    if (pszPassword == nullptr) {
        if (pError != nullptr)
            strError = TakeError(lib, pError);
        return std::nullopt;
    }
    std::string strPassword = pszPassword;
    // The password belongs to libsecret's caller and has to be released with its own function,
    // which also wipes the memory. The copy above must therefore be made first.
    lib.pPasswordFree(pszPassword);
    return strPassword;
#else
    (void)strServer;
    (void)nMailbox;
    strError = "built without libsecret";
    return std::nullopt;
#endif
}

bool ClearMailboxSecret(const std::string& strServer, int nMailbox, std::string& strError)
{
#ifdef KV_HAVE_LIBSECRET
    if (!SecretServiceAvailable()) {
        strError = "no Secret Service";
        return false;
    }
    const CSecretLibrary& lib = Library();
    const std::string strMailbox = std::to_string(nMailbox);
    CBoundedCall call(lib);
    lib.pClear(&MailboxSchema(), call.Cancellable(), &CBoundedCall::OnReady, &call, "server", strServer.c_str(),
               "mailbox", strMailbox.c_str(), nullptr);
    GAsyncResult* pResult = call.Wait(strError);
    if (pResult == nullptr)
        return false;
    GError* pError = nullptr;
    lib.pClearFinish(pResult, &pError);
    // The finish function also returns false when there was nothing to delete. Its return value is
    // therefore ignored and the error decides, so clearing a password that was never stored counts
    // as success.
    if (pError != nullptr) {
        strError = TakeError(lib, pError);
        return false;
    }
    return true;
#else
    (void)strServer;
    (void)nMailbox;
    strError = "built without libsecret";
    return false;
#endif
}

}  // namespace kv::settings
