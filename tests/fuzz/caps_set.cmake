kv_fuzzer(fuzz_caps_set ${CMAKE_CURRENT_LIST_DIR}/fuzz_caps_set.cpp kv_caps)
