# The include check refuses a header of a library the source does not link,
# and names both layers: a kit header that includes the main window.
#   cmake -DCHECK=<CheckIncludes.cmake> -DRULES=<rules> -DWORK=<scratch dir> -P wrong_way_include.cmake
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/app/kit/controls/button.h" "#pragma once\n#include \"kit/theme.h\"\n#include \"shell/main_window.h\"\n")
file(WRITE "${WORK}/app/shell/main_window.h" "#pragma once\n#include \"kit/controls/button.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DRULES=${RULES} -P ${CHECK}
  RESULT_VARIABLE result ERROR_VARIABLE said)
if(result EQUAL 0)
  message(FATAL_ERROR "a kit header including the main window passed the check")
endif()
if(NOT said MATCHES "app/kit/controls/button.h: kit includes shell/main_window.h from shell; kit may include only kit, core, l10n")
  message(FATAL_ERROR "the refusal does not name the layers:\n${said}")
endif()
if(said MATCHES "app/shell/main_window.h")
  message(FATAL_ERROR "the right-way include was refused too:\n${said}")
endif()
