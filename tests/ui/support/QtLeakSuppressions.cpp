// Leak reports that belong to Qt itself (its per-thread data, font and platform caches that
// it never frees when a GUI thread other than main ends), not to the code under test.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Widgets.so\n"
           "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n";
}
