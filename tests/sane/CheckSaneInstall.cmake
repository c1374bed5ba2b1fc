# Installs the SANE backend's component under a scratch DESTDIR and checks what lands there:
# the library in the dll backend's folder whatever the prefix, its registration in dll.d, the
# commented korvel.conf, and a korvel.conf already there kept as it was.
#   cmake -DBUILD=<build dir> -DROOT=<scratch folder> -DBACKEND_DIR=<dll backend folder>
#         -DCONFIG_DIR=<SANE's configuration folder> -P CheckSaneInstall.cmake
file(REMOVE_RECURSE ${ROOT})
function(install_sane)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${ROOT}
                          ${CMAKE_COMMAND} --install ${BUILD} --prefix /opt/elsewhere --component sane
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install --component sane failed")
  endif()
endfunction()

install_sane()
set(library ${ROOT}${BACKEND_DIR}/libsane-korvel.so.1)
if(NOT EXISTS ${library})
  message(FATAL_ERROR "${library} is missing")
endif()
file(GLOB elsewhere ${ROOT}/opt/elsewhere/*)
if(elsewhere)
  message(FATAL_ERROR "the backend followed the prefix: ${elsewhere}")
endif()
file(READ ${ROOT}${CONFIG_DIR}/dll.d/korvel registration)
if(NOT registration STREQUAL "korvel\n")
  message(FATAL_ERROR "dll.d/korvel holds \"${registration}\"")
endif()
file(STRINGS ${ROOT}${CONFIG_DIR}/korvel.conf lines)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^#")
    message(FATAL_ERROR "korvel.conf has a line that is not a comment: ${line}")
  endif()
endforeach()

# The administrator's own configuration stays.
file(WRITE ${ROOT}${CONFIG_DIR}/korvel.conf "scanner Office 10.0.0.5\n")
install_sane()
file(READ ${ROOT}${CONFIG_DIR}/korvel.conf kept)
if(NOT kept STREQUAL "scanner Office 10.0.0.5\n")
  message(FATAL_ERROR "an existing korvel.conf was overwritten")
endif()
file(REMOVE_RECURSE ${ROOT})
