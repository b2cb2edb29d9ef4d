# Shared build helpers.

# The journal and the self-hosted server (ovrin-server) must run without a
# screen: fail the configure step when a UI-free target reaches Qt Widgets or
# Qt Gui through any of its link dependencies.
function(_ovrin_collect_links target out)
  set(seen ${${out}})
  if(NOT TARGET ${target} OR ${target} IN_LIST seen)
    set(${out} ${seen} PARENT_SCOPE)
    return()
  endif()
  list(APPEND seen ${target})
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    _ovrin_collect_links(${aliased} seen)
  endif()
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libs ${target} ${prop})
    if(libs)
      foreach(lib ${libs})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
        if(TARGET ${lib})
          _ovrin_collect_links(${lib} seen)
        endif()
      endforeach()
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(ovrin_check_no_widgets)
  foreach(target ${ARGN})
    set(links "")
    _ovrin_collect_links(${target} links)
    foreach(lib ${links})
      if(lib MATCHES "Widgets|Qt6::Gui$|Qt::Gui$|Svg")
        message(FATAL_ERROR "${target} must stay UI-free but links ${lib}")
      endif()
    endforeach()
  endforeach()
endfunction()

# The layers link one way: fail the configure step when one of TARGETS reaches
# one of FORBIDDEN through any of its link dependencies.
#   ovrin_check_no_link(TARGETS kit FORBIDDEN shell planner)
function(ovrin_check_no_link)
  cmake_parse_arguments(ARG "" "" "TARGETS;FORBIDDEN" ${ARGN})
  foreach(target ${ARG_TARGETS})
    set(links "")
    _ovrin_collect_links(${target} links)
    foreach(lib ${links})
      if(lib IN_LIST ARG_FORBIDDEN)
        message(FATAL_ERROR "${target} must not link ${lib}: the layers link one way")
      endif()
    endforeach()
  endforeach()
endfunction()

# One static library per app folder, position independent so it can be bundled
# into the shared app library.
# Sources are every .cpp/.h in the folder and in the feature subfolders named in
# SUBDIRS (other subfolders only when listed in SOURCES).
function(ovrin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;SUBDIRS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(dir ${ARG_SUBDIRS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  endforeach()
  file(GLOB globbed CONFIGURE_DEPENDS ${patterns})
  add_library(${name} STATIC ${globbed} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  # Each library is a layer of the include check (ovrin_check_includes).
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/app ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY OVRIN_LAYERS "${name}=${folder}")
endfunction()

# One GoogleTest executable per app folder; test ids are discovered when CTest runs.
# Every *_test.cpp in the folder and in the subfolders named in SUBDIRS (which
# mirror the library's feature subfolders) belongs to the folder's test executable.
function(ovrin_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LINK;SUBDIRS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(dir ${ARG_SUBDIRS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  endforeach()
  file(GLOB globbed CONFIGURE_DEPENDS ${patterns})
  add_executable(${name} ${globbed} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE test_support_gui)
  else()
    target_link_libraries(${name} PRIVATE test_support)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLET_TEST=1" TIMEOUT 120)
endfunction()

# Includes follow the links: writes, for each library made by ovrin_library,
# the libraries it links, and checks every source under app/ against them on
# each build (cmake/CheckIncludes.cmake). Call it once all libraries exist.
function(ovrin_check_includes)
  get_property(layers GLOBAL PROPERTY OVRIN_LAYERS)
  set(rules "")
  set(names "")
  foreach(entry ${layers})
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 lib)
    list(APPEND names ${lib})
  endforeach()
  foreach(entry ${layers})
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 lib)
    list(GET pair 1 dirs)
    set(links "")
    _ovrin_collect_links(${lib} links)
    set(allowed "")
    foreach(other ${names})
      if(NOT other STREQUAL lib AND other IN_LIST links)
        list(APPEND allowed ${other})
      endif()
    endforeach()
    string(REPLACE ";" "|" allowed "${allowed}")
    string(APPEND rules "${lib}:${dirs}:${allowed}\n")
  endforeach()
  # Rewritten only when the rules change, so a configure alone does not rerun the check.
  set(rules_file ${CMAKE_BINARY_DIR}/include_layers.txt)
  set(written "")
  if(EXISTS ${rules_file})
    file(READ ${rules_file} written)
  endif()
  if(NOT written STREQUAL rules)
    file(WRITE ${rules_file} "${rules}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/*.h ${PROJECT_SOURCE_DIR}/app/*.cpp)
  set(stamp ${CMAKE_BINARY_DIR}/include_layers.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DRULES=${rules_file} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${sources} ${rules_file} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking that includes follow the layers"
    VERBATIM)
  add_custom_target(include_layers ALL DEPENDS ${stamp})
endfunction()

# Precompiled headers: the Qt, standard and JSON headers nearly every source
# parses, built once per kind of target and reused by all of that kind. The set
# follows what a target links, so a UI-free library never sees a Qt Widgets or
# Qt Gui declaration it could use without linking them; tests add GoogleTest.
# A source still names every header it uses: the include check reads the
# sources, and a build without them finds a forgotten include.
# Off: with GCC 12 it is no gain. Each header set is 190 to 260 MB with debug
# information; loading it costs each source about what parsing the headers
# does, and the build of the journal's and the kit's tests took 5 % more CPU
# time with them than without.
option(OVRIN_PCH "Precompile the Qt, standard and JSON headers" OFF)

set(_ovrin_pch_std <algorithm> <array> <chrono> <cmath> <functional> <map> <memory>
  <optional> <set> <stdexcept> <string> <unordered_map> <utility> <vector>)
set(_ovrin_pch_core <QByteArray> <QDate> <QDateTime> <QHash> <QList> <QMap> <QObject>
  <QPointer> <QSet> <QString> <QStringList> <QVariant> <QVariantMap> <nlohmann/json.hpp>)
set(_ovrin_pch_widgets <QColor> <QEvent> <QFont> <QPainter> <QPainterPath> <QWidget>)
set(_ovrin_pch_test <gtest/gtest.h> <gmock/gmock.h>)

function(_ovrin_pch_target name)
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "")
  endif()
  add_library(${name} OBJECT ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()

# Every compiled target under DIR and its subfolders.
function(_ovrin_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _ovrin_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Call once every target of app/, host/ and tests/ exists.
function(ovrin_precompile_headers)
  if(NOT OVRIN_PCH)
    return()
  endif()
  _ovrin_pch_target(ovrin_pch_core Qt6::Core nlohmann_json::nlohmann_json)
  _ovrin_pch_target(ovrin_pch_widgets Qt6::Widgets nlohmann_json::nlohmann_json)
  target_precompile_headers(ovrin_pch_core PRIVATE ${_ovrin_pch_std} ${_ovrin_pch_core})
  target_precompile_headers(ovrin_pch_widgets PRIVATE
    ${_ovrin_pch_std} ${_ovrin_pch_core} ${_ovrin_pch_widgets})
  if(OVRIN_BUILD_TESTS)
    # The tests found it in their own folder; its targets are seen here too.
    find_package(GTest REQUIRED)
    _ovrin_pch_target(ovrin_pch_core_test Qt6::Core nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
    _ovrin_pch_target(ovrin_pch_widgets_test Qt6::Widgets nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
    target_precompile_headers(ovrin_pch_core_test PRIVATE
      ${_ovrin_pch_std} ${_ovrin_pch_core} ${_ovrin_pch_test})
    target_precompile_headers(ovrin_pch_widgets_test PRIVATE
      ${_ovrin_pch_std} ${_ovrin_pch_core} ${_ovrin_pch_widgets} ${_ovrin_pch_test})
  endif()

  set(targets "")
  foreach(dir app host tests)
    _ovrin_targets_under(${PROJECT_SOURCE_DIR}/${dir} found)
    list(APPEND targets ${found})
  endforeach()
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    # Headers parsed for default visibility would leak symbols from a hidden build.
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$" OR visibility)
      continue()
    endif()
    # A flag that defines a macro (the secret service's -pthread) makes the header unusable.
    get_target_property(direct ${target} LINK_LIBRARIES)
    set(flags "")
    foreach(lib ${direct})
      if(TARGET ${lib})
        get_target_property(more ${lib} INTERFACE_COMPILE_OPTIONS)
        list(APPEND flags ${more})
      endif()
    endforeach()
    if("-pthread" IN_LIST flags)
      continue()
    endif()
    set(links "")
    _ovrin_collect_links(${target} links)
    if(NOT "Qt6::Core" IN_LIST links)
      continue()
    endif()
    if("Qt6::Widgets" IN_LIST links)
      set(kind widgets)
    else()
      set(kind core)
    endif()
    if("GTest::gtest" IN_LIST links)
      string(APPEND kind _test)
    endif()
    target_precompile_headers(${target} REUSE_FROM ovrin_pch_${kind})
    # A precompiled header that does not fit falls back to parsing, silently but slowly.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Winvalid-pch>)
    # ccache hashes the precompiled header rather than the headers in it.
    if(CMAKE_CXX_COMPILER_LAUNCHER)
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
    endif()
  endforeach()
endfunction()
