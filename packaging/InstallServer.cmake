# Run by `cmake --install` (and CPack) for the server: its systemd unit runs
# the program of the prefix being installed to, and its options file goes to
# /etc beside /usr, else to <prefix>/etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(etc /etc)
else()
  set(etc ${CMAKE_INSTALL_PREFIX}/etc)
endif()
set(OVRIN_SERVER_PROGRAM ${CMAKE_INSTALL_PREFIX}/bin/ovrin-server)
set(OVRIN_SERVER_CONFIG ${etc}/ovrin-server/ovrin-server.conf)
configure_file(${OVRIN_PACKAGING_SOURCE}/ovrin-server.service.in ${OVRIN_PACKAGING_BINARY}/install/ovrin-server.service @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE
     FILES ${OVRIN_PACKAGING_BINARY}/install/ovrin-server.service)
file(INSTALL DESTINATION "${etc}/ovrin-server" TYPE FILE FILES ${OVRIN_PACKAGING_SOURCE}/ovrin-server.conf)
