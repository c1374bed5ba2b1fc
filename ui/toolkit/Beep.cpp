/*
 * Sounds the beep through a replaceable handler held in a function-local static, or through Qt
 * while none is installed.
 */
#include "ui/toolkit/Beep.h"

#include <QApplication>

namespace kv::ui {
namespace {

BeepHandler& Handler()
{
    static BeepHandler handler;
    return handler;
}

}  // namespace

BeepHandler SetBeepHandler(BeepHandler handler)
{
    BeepHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

void Beep()
{
    if (Handler())
        Handler()();
    else
        QApplication::beep();
}

}  // namespace kv::ui
