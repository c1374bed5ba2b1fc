# Tests of the first-use dialogs and of the dialogs' two languages (included by
# tests/ui/CMakeLists.txt).
kv_test(test_ui_languages
  SOURCES ${KV_UI_LSAN} DialogLanguagesTest.cpp DesktopTextsTest.cpp
  LIBS kv_ui_automation)

if(TARGET kv_test_scanner)
  kv_test(test_ui_login_dialogs
    SOURCES ${KV_UI_LSAN} LoginDlgTest.cpp ScannerListDlgTest.cpp SettingsDialogSessionTest.cpp
    LIBS kv_ui_automation kv_mailbox kv_settings kv_test_scanner)
endif()

# The session's login sequence through DS_Entry, in process, with the real windows (the
# harness brings the suppressions of Qt's own leaks).
if(TARGET kv_test_scanner AND TARGET kv_twainhost)
  kv_test(test_ui_first_use
    SOURCES FirstUseTest.cpp
    LIBS kv_ui_automation kv_twain kv_twainhost kv_test_scanner)
endif()

# The same road on a real X server (Xvfb) with Qt's xcb platform, as a desktop user takes it.
find_program(KV_XVFB_RUN xvfb-run)
if(KV_XVFB_RUN AND TARGET test_ui_first_use)
  add_test(NAME ui.FirstUseOnARealXServer
    COMMAND ${KV_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
            env QT_QPA_PLATFORM=xcb LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/XcbLeaks.supp
            $<TARGET_FILE:test_ui_first_use>
            --gtest_filter=FirstUsePlatform.*:FirstUseTest.WithNoSettings*:FirstUseTest.ChangeScannerFromTheMainWindowAndBack)
  set_tests_properties(ui.FirstUseOnARealXServer PROPERTIES LABELS "xvfb")
endif()
