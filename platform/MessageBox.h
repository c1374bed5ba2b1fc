// One message-box function for the whole system. The user interface installs the handler that
// shows real message boxes; tests install CMessageBoxRecorder. Without either, the text goes
// to standard error and the default button answers.
#pragma once

#include "platform/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Buttons.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button.
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFMASK = 0x00000F00;
// Modality.
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows a message box owned by hWnd (may be null) and answers the button pressed.
int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

namespace kv::platform {
using MessageBoxHandler =
    std::function<int(HWND hWnd, const std::string& strText, const std::string& strCaption, UINT uType)>;
// Installs the handler behind MessageBox (an empty one restores the default); answers the
// handler it replaces.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
// The button that the default button of uType stands for (MB_DEFBUTTONn of its buttons).
int DefaultMessageBoxButton(UINT uType);
// The answer of a user who dismisses the box: Cancel when it has one, else No, else the
// default button.
int CancelMessageBoxButton(UINT uType);
}  // namespace kv::platform

// While it lives, MessageBox calls made on this thread go to its handler instead of the
// installed one (work that nobody attends, where no box may wait for a user).
class CMessageBoxDiversion {
public:
    explicit CMessageBoxDiversion(kv::platform::MessageBoxHandler handler);
    ~CMessageBoxDiversion();
    CMessageBoxDiversion(const CMessageBoxDiversion&) = delete;
    CMessageBoxDiversion& operator=(const CMessageBoxDiversion&) = delete;

private:
    kv::platform::MessageBoxHandler m_handler;
    const kv::platform::MessageBoxHandler* m_pPrevious;
};

// Test hook: while it lives, every MessageBox call is recorded and answered with the next
// queued answer, or with the default button when none is queued.
class CMessageBoxRecorder {
public:
    struct Call {
        HWND hWnd;
        std::string strText;
        std::string strCaption;
        UINT uType;
    };

    CMessageBoxRecorder();
    ~CMessageBoxRecorder();
    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;

    void QueueAnswer(int nButton);
    std::vector<Call> Calls() const;
    void Clear();

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    kv::platform::MessageBoxHandler m_previous;
};
