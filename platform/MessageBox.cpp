#include "platform/MessageBox.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace {

struct HandlerSlot {
    std::mutex m_mutex;
    kv::platform::MessageBoxHandler m_handler;
};

// The diversion of this thread, if any (a plain pointer: nothing to destroy per thread).
thread_local const kv::platform::MessageBoxHandler* t_pDiversion = nullptr;

// Built on first use, so a handler can be installed even while static objects of other files are
// being constructed.
HandlerSlot& Slot()
{
    static HandlerSlot slot;
    return slot;
}

int DefaultHandler(HWND, const std::string& strText, const std::string& strCaption, UINT uType)
{
    std::fprintf(stderr, "[%s] %s\n", strCaption.c_str(), strText.c_str());
    std::fflush(stderr);
    return kv::platform::DefaultMessageBoxButton(uType);
}

}  // namespace

namespace kv::platform {

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    HandlerSlot& slot = Slot();
    std::lock_guard lock(slot.m_mutex);
    MessageBoxHandler previous = std::move(slot.m_handler);
    slot.m_handler = std::move(handler);
    return previous;
}

int DefaultMessageBoxButton(UINT uType)
{
    // Buttons of each MB_ type, left to right.
    constexpr int kButtons[6][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    const UINT uButtons = uType & MB_TYPEMASK;
    if (uButtons > 5)
        return IDOK;
    const UINT uDefault = (uType & MB_DEFMASK) >> 8;
    return kButtons[uButtons][uDefault > 2 ? 0 : uDefault];
}

int CancelMessageBoxButton(UINT uType)
{
    switch (uType & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return DefaultMessageBoxButton(uType);
    }
}

}  // namespace kv::platform

int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    const std::string strText = lpText != nullptr ? lpText : "";
    // A null caption is "Error", as on the source system.
    const std::string strCaption = lpCaption != nullptr ? lpCaption : "Error";
    // A diversion that holds an empty handler is passed over, and the installed handler answers.
    if (t_pDiversion != nullptr && *t_pDiversion)
        return (*t_pDiversion)(hWnd, strText, strCaption, uType);
    kv::platform::MessageBoxHandler handler;
    {
        HandlerSlot& slot = Slot();
        std::lock_guard lock(slot.m_mutex);
        // Copied under the lock and called after it is dropped: a handler that itself calls
        // MessageBox or SetMessageBoxHandler would otherwise deadlock on the mutex.
        handler = slot.m_handler;
    }
    if (handler)
        return handler(hWnd, strText, strCaption, uType);
    return DefaultHandler(hWnd, strText, strCaption, uType);
}

CMessageBoxDiversion::CMessageBoxDiversion(kv::platform::MessageBoxHandler handler)
    : m_handler(std::move(handler)), m_pPrevious(t_pDiversion)
{
    // The pointer leads into this object, which must therefore be destroyed on the thread that
    // created it.
    t_pDiversion = &m_handler;
}

CMessageBoxDiversion::~CMessageBoxDiversion()
{
    t_pDiversion = m_pPrevious;
}

struct CMessageBoxRecorder::Impl {
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::deque<int> m_answers;
};

CMessageBoxRecorder::CMessageBoxRecorder() : m_pImpl(std::make_unique<Impl>())
{
    Impl* pImpl = m_pImpl.get();
    m_previous = kv::platform::SetMessageBoxHandler(
        [pImpl](HWND hWnd, const std::string& strText, const std::string& strCaption, UINT uType) {
        std::lock_guard lock(pImpl->m_mutex);
        pImpl->m_calls.push_back(Call{hWnd, strText, strCaption, uType});
        if (pImpl->m_answers.empty())
            return kv::platform::DefaultMessageBoxButton(uType);
        const int nAnswer = pImpl->m_answers.front();
        pImpl->m_answers.pop_front();
        return nAnswer;
    });
}

CMessageBoxRecorder::~CMessageBoxRecorder()
{
    // Runs before the members are destroyed, so the handler leaves the slot while the Impl it
    // points to still exists.
    kv::platform::SetMessageBoxHandler(std::move(m_previous));
}

void CMessageBoxRecorder::QueueAnswer(int nButton)
{
    std::lock_guard lock(m_pImpl->m_mutex);
    m_pImpl->m_answers.push_back(nButton);
}

std::vector<CMessageBoxRecorder::Call> CMessageBoxRecorder::Calls() const
{
    std::lock_guard lock(m_pImpl->m_mutex);
    return m_pImpl->m_calls;
}

void CMessageBoxRecorder::Clear()
{
    std::lock_guard lock(m_pImpl->m_mutex);
    m_pImpl->m_calls.clear();
    m_pImpl->m_answers.clear();
}
