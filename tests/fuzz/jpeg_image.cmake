# The JPEG image class over raw JPEG streams.
kv_fuzzer(fuzz_jpeg_image ${CMAKE_CURRENT_LIST_DIR}/../jpeg/fuzz/FuzzJpegImage.cpp kv_imaging)
