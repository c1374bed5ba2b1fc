kv_fuzzer(fuzz_tiff ${CMAKE_CURRENT_LIST_DIR}/fuzz_tiff.cpp kv_imaging)
