kv_fuzzer(fuzz_ftp_listing ${CMAKE_CURRENT_LIST_DIR}/fuzz_ftp_listing.cpp kv_inet)
