# Tests of the first-use dialogs and of the dialogs' two languages (included by
# tests/ui/CMakeLists.txt).
kv_test(test_ui_languages
  SOURCES ${KV_UI_LSAN} DialogLanguagesTest.cpp
  LIBS kv_ui_automation)
