# Starts the app (APP) with no display, then with DISPLAY naming an X server
# that is not there, and fails unless each time it exits non-zero at once
# with one line saying so.
foreach(display "--unset=DISPLAY" "DISPLAY=:987")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER ${display}
            ${APP}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE out
    TIMEOUT 60)
  string(STRIP "${out}" out)
  string(REGEX MATCHALL "\n" breaks "${out}")
  if(result MATCHES "^[0-9]+$" AND NOT result EQUAL 0 AND out MATCHES "^No display" AND NOT breaks)
    message(STATUS "${display}: exit ${result}, \"${out}\"")
  else()
    message(FATAL_ERROR "${display}: the app ended with \"${result}\" and printed:\n${out}")
  endif()
endforeach()
