# The build's real ovrin-server run as a program of its own on 127.0.0.1, and a
# client of its API and sign-in page: for the app's tests against the server
# and for the server's load benchmark, which a build without tests includes too.
set(_ovrin_support ${CMAKE_CURRENT_LIST_DIR})
add_library(test_server_process STATIC
  ${_ovrin_support}/server_process.cpp ${_ovrin_support}/server_process.h
  ${_ovrin_support}/service_client.cpp ${_ovrin_support}/service_client.h)
target_link_libraries(test_server_process PUBLIC core Qt6::Network)
target_include_directories(test_server_process PUBLIC ${_ovrin_support}/..)
target_compile_definitions(test_server_process PRIVATE OVRIN_SERVER_BINARY="$<TARGET_FILE:ovrin-server>")
add_dependencies(test_server_process ovrin-server)
