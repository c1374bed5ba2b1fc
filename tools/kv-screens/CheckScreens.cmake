# Runs kv-screens into a fresh folder and checks that it drew every dialog in both languages.
# cmake -DTOOL=<kv-screens> -DOUT=<folder> -P CheckScreens.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${TOOL} ${OUT}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "kv-screens failed: ${result}")
endif()
foreach(dialog main login scanner-list scanner-settings setting about)
  foreach(lang en ja)
    set(png ${OUT}/${dialog}-${lang}.png)
    file(SIZE ${png} size)
    file(READ ${png} magic LIMIT 8 HEX)
    if(NOT magic STREQUAL "89504e470d0a1a0a" OR size LESS 1000)
      message(FATAL_ERROR "${png} is not a picture")
    endif()
  endforeach()
endforeach()
