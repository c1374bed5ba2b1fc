// The six time-outs of an Internet session, in milliseconds (0: no limit).
#pragma once

#include "platform/WinTypes.h"

namespace kv::inet {

struct CInternetTimeouts {
    DWORD m_dwConnect = 60000;
    DWORD m_dwControlSend = 60000;
    DWORD m_dwControlReceive = 60000;
    DWORD m_dwDataSend = 60000;
    DWORD m_dwDataReceive = 60000;
    DWORD m_dwListen = 60000;
};

}  // namespace kv::inet
