# Installs the build into a scratch prefix and checks what lands there: the data source as a
# real file in the TWAIN folder, the test DSM only in its private folder, and installed tools
# that find the installed parts.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch prefix> -DDS_DIR=<folder below the prefix>
#         -DDS_NAME=<file name> -DTESTDSM_DIR=<private folder below the prefix> -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
# The SANE backend's component goes to system folders whatever the prefix: it is left out here.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} --component Unspecified
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(ds ${PREFIX}/${DS_DIR}/${DS_NAME})
if(IS_SYMLINK ${ds} OR NOT EXISTS ${ds} OR IS_DIRECTORY ${ds})
  message(FATAL_ERROR "${ds} is not a real file")
endif()
# Nothing carries the real manager's name, and the test DSM lies only in its private folder.
file(GLOB_RECURSE dsm_files ${PREFIX}/*twaindsm*)
if(dsm_files)
  message(FATAL_ERROR "a DSM was installed under the real manager's name: ${dsm_files}")
endif()
file(GLOB_RECURSE test_dsm_files ${PREFIX}/*kvtestdsm*)
if(NOT test_dsm_files STREQUAL "${PREFIX}/${TESTDSM_DIR}/libkvtestdsm.so")
  message(FATAL_ERROR "the test DSM is not alone in its private folder: ${test_dsm_files}")
endif()
# The installed kv-host finds the installed source through the installed test DSM (this
# machine has no real manager), never the build tree's. In a sanitizer build the leak checker
# stays off for it: what the unloaded source and its Qt leave behind can no longer be named.
if(NOT EXISTS /usr/lib/libtwaindsm.so AND NOT EXISTS /usr/local/lib/libtwaindsm.so)
  execute_process(COMMAND env KV_SYSTEM_DIR=${PREFIX}/sys KV_USER_DIR=${PREFIX}/user KV_RUNTIME_DIR=${PREFIX}/run
                          ASAN_OPTIONS=detect_leaks=0 ${PREFIX}/bin/kv-host
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the installed kv-host failed (${rc}): ${out} ${err}")
  endif()
  string(FIND "${out}" "${PREFIX}/${TESTDSM_DIR}/libkvtestdsm.so" at_dsm)
  string(FIND "${out}" "Korvel 7020K" at_source)
  string(FIND "${out}" "Data source          ${ds}" at_ds)
  if(at_dsm EQUAL -1 OR at_source EQUAL -1 OR at_ds EQUAL -1)
    message(FATAL_ERROR "the installed kv-host did not use the installed parts: ${out}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
