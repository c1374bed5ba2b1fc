kv_fuzzer(fuzz_lzw ${CMAKE_CURRENT_LIST_DIR}/fuzz_lzw.cpp kv_imaging)
