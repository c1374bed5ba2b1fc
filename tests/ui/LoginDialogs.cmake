# Tests of the first-use dialogs and of the dialogs' two languages (included by
# tests/ui/CMakeLists.txt).
kv_test(test_ui_languages
  SOURCES ${KV_UI_LSAN} DialogLanguagesTest.cpp
  LIBS kv_ui_automation)

if(TARGET kv_test_scanner)
  kv_test(test_ui_login_dialogs
    SOURCES ${KV_UI_LSAN} LoginDlgTest.cpp ScannerListDlgTest.cpp
    LIBS kv_ui_automation kv_mailbox kv_settings kv_test_scanner)
endif()
