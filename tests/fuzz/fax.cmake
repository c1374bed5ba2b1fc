kv_fuzzer(fuzz_fax ${CMAKE_CURRENT_LIST_DIR}/fuzz_fax.cpp kv_imaging)
