kv_fuzzer(fuzz_platform_text ${CMAKE_CURRENT_LIST_DIR}/fuzz_platform_text.cpp kv_platform)
