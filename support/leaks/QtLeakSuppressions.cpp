// Compiled into every test program that meets Qt, and into kv-screens: the source may start Qt
// on its own UI thread, and Qt never frees its per-thread data, font and platform caches when
// a GUI thread other than main ends. Those reports belong to Qt, not to the code under test.
#include <dlfcn.h>

#include <initializer_list>

extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Widgets.so\n"
           "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n";
}

// The list of suppressions used would otherwise end up on the standard error of every program
// whose output a test checks.
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

namespace {

// The data source brings Qt in with it, and a source unloaded before it ever started Qt takes
// Qt's libraries out again; what Qt allocated while loading would then be reported as leaks
// of an unknown module. The test programs keep Qt loaded for their whole life instead, so
// those allocations stay reachable (and named, should they ever be reported).
const bool g_bQtKeptLoaded = [] {
    for (const char* pszLibrary : {"libQt6Core.so.6", "libQt6DBus.so.6", "libQt6Gui.so.6", "libQt6Widgets.so.6"})
        (void)dlopen(pszLibrary, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

}  // namespace
