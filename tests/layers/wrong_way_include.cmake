# The include check refuses a header of a library the source does not link,
# however the include is written, and names both layers.
#   cmake -DCHECK=<CheckIncludes.cmake> -DWORK=<scratch dir> -P wrong_way_include.cmake
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/rules.txt" "core:core:\nkit:kit:core|l10n\nl10n:l10n:core\nshell:shell:kit\nshell_updater:shell/updater:kit\n")
# Wrong ways: from app/, with angle brackets, and beside the source.
file(WRITE "${WORK}/app/kit/controls/button.h" "#pragma once\n#include \"kit/theme.h\"\n#include \"shell/main_window.h\"\n")
file(WRITE "${WORK}/app/kit/theme.h" "#pragma once\n#include <QColor>\n#include <shell/main_window.h>\n")
file(WRITE "${WORK}/app/shell/window.cpp" "#include \"main_window.h\"\n#include \"updater/updater.h\"\n")
# Right ways, one of them through a parent folder.
file(WRITE "${WORK}/app/shell/main_window.h" "#pragma once\n#include \"kit/controls/button.h\"\n")
file(WRITE "${WORK}/app/shell/updater/updater.h" "#pragma once\n#include \"../../kit/theme.h\"\n#include <memory>\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DRULES=${WORK}/rules.txt -P ${CHECK}
  RESULT_VARIABLE result ERROR_VARIABLE said)
if(result EQUAL 0)
  message(FATAL_ERROR "wrong-way includes passed the check")
endif()
foreach(expected
    "app/kit/controls/button.h: kit includes shell/main_window.h from shell; kit may include only kit, core, l10n"
    "app/kit/theme.h: kit includes shell/main_window.h from shell; kit may include only kit, core, l10n"
    "app/shell/window.cpp: shell includes shell/updater/updater.h from shell_updater; shell may include only shell, kit")
  string(FIND "${said}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the refusal does not say \"${expected}\":\n${said}")
  endif()
endforeach()
if(said MATCHES "app/shell/main_window.h|app/shell/updater/updater.h|window.cpp: shell includes shell/main_window.h")
  message(FATAL_ERROR "a right-way include was refused too:\n${said}")
endif()
