# Shared build helpers.

# The journal must run without a screen: fail the configure step when a
# UI-free target reaches Qt Widgets through any of its link dependencies.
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
