// Compiled into every program that links kv_twainhost: the data source may start Qt on its own
// UI thread, and Qt never frees its per-thread data, font and platform caches when a GUI
// thread other than main ends. Those reports belong to Qt, not to the code under test.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Widgets.so\n"
           "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n";
}
