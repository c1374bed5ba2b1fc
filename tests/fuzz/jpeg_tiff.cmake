# The TIFF reader over JPEG-compressed pages.
kv_fuzzer(fuzz_jpeg_tiff ${CMAKE_CURRENT_LIST_DIR}/../jpeg/fuzz/FuzzJpegTiff.cpp kv_imaging)
