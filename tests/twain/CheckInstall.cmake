# Installs the build into a scratch prefix and checks what lands there: the data source as a
# real file in the TWAIN folder, and no test DSM anywhere.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch prefix> -DDS_DIR=<folder below the prefix>
#         -DDS_NAME=<file name> -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(ds ${PREFIX}/${DS_DIR}/${DS_NAME})
if(IS_SYMLINK ${ds} OR NOT EXISTS ${ds} OR IS_DIRECTORY ${ds})
  message(FATAL_ERROR "${ds} is not a real file")
endif()
file(GLOB_RECURSE dsm_files ${PREFIX}/*kvtestdsm* ${PREFIX}/*twaindsm*)
if(dsm_files)
  message(FATAL_ERROR "a DSM was installed: ${dsm_files}")
endif()
file(REMOVE_RECURSE ${PREFIX})
