# Installs the SANE backend's component under a scratch DESTDIR and checks what lands there:
# the library in the dll backend's folder whatever the prefix, its registration in dll.d, the
# commented korvel.conf, and a korvel.conf already there kept as it was.
#   cmake -DBUILD=<build dir> -DROOT=<scratch folder> -DBACKEND_DIR=<dll backend folder>
#         -DCONFIG_DIR=<SANE's configuration folder> -DSCANIMAGE=<scanimage> [-DPRELOAD=<sanitizer runtime>]
#         -P CheckSaneInstall.cmake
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

# scanimage finds the installed backend through the installed registration alone (the dll
# backend reads dll.d, and dll.conf names no backend here).
if(EXISTS ${SCANIMAGE})
  file(WRITE ${ROOT}${CONFIG_DIR}/dll.conf "# nothing but dll.d\n")
  set(settings SANE_CONFIG_DIR=${ROOT}${CONFIG_DIR} LD_LIBRARY_PATH=${ROOT}${BACKEND_DIR} KV_SYSTEM_DIR=${ROOT}/system
      KV_USER_DIR=${ROOT}/user KV_RUNTIME_DIR=${ROOT}/runtime KV_SECRET_SERVICE=off)
  if(PRELOAD)
    list(APPEND settings LD_PRELOAD=${PRELOAD})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${settings} ${SCANIMAGE} -f "%d%n"
                  OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT listed STREQUAL "korvel:10.0.0.5\n")
    message(FATAL_ERROR "scanimage through the installed backend listed \"${listed}\" (${rc}): ${errors}")
  endif()
endif()
file(REMOVE_RECURSE ${ROOT})
