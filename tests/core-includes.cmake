# Fails when a source of the core library includes a Qt Widgets header or the widget kit.
# The command line and the simulator link the core without widgets; the link step alone
# notices only once a widget symbol is used, and <QtWidgets/...> or "widgets/..." compile
# in the core because their folders share its include path.
#   cmake -DSOURCES_FILE=<one source a line> -DWIDGETS_INCLUDE_DIR=<Qt's QtWidgets folder> -P core-includes.cmake
file(STRINGS "${SOURCES_FILE}" sources)
set(offenders "")
foreach(source IN LISTS sources)
  if(NOT source MATCHES "\\.(h|cpp)$" OR NOT EXISTS "${source}")
    continue()
  endif()
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
    string(REGEX REPLACE "^QtWidgets/" "" name "${header}")
    if(header MATCHES "^(QtWidgets|widgets)/" OR (NOT name MATCHES "/" AND EXISTS "${WIDGETS_INCLUDE_DIR}/${name}"))
      list(APPEND offenders "${source}: ${header}")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "The core library includes widget headers:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} core sources, no widget header")
