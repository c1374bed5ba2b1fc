kv_fuzzer(fuzz_settings_text ${CMAKE_CURRENT_LIST_DIR}/fuzz_settings_text.cpp kv_settings)
