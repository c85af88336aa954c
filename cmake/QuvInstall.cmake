# Install rules and the Debian package.
#
# cmake --install puts the four programs in sbin, the systemd units in the
# systemd unit directory (their ExecStart naming that sbin), the MIB where
# Net-SNMP looks for MIBs and the docs in the doc directory. cpack -G DEB,
# from a build configured with CMAKE_INSTALL_PREFIX=/usr, makes the package
# "quv" of the same files (scripts/package.sh does both).
include(GNUInstallDirs)

foreach(program quv-sn quv-sa quv-sca quv-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
  endif()
endforeach()

# systemd reads units of the system from /lib/systemd/system on Debian (a
# package under /usr) and from PREFIX/lib/systemd/system otherwise.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(quv_unit_default /lib/systemd/system)
else()
  set(quv_unit_default ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
set(QUV_SYSTEMD_UNIT_DIR ${quv_unit_default} CACHE PATH "Where the systemd units are installed")

# The units of docs/systemd name /usr/sbin, where the package puts the
# programs; an install elsewhere gets units that name its own sbin.
foreach(unit quv-sn quv-sa quv-sca)
  file(READ ${CMAKE_SOURCE_DIR}/docs/systemd/${unit}.service text)
  string(REPLACE "/usr/sbin/" "${CMAKE_INSTALL_FULL_SBINDIR}/" text "${text}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/systemd/${unit}.service CONTENT "${text}")
  install(FILES ${CMAKE_BINARY_DIR}/systemd/${unit}.service DESTINATION ${QUV_SYSTEMD_UNIT_DIR})
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/mibs/QUV-MIB.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/snmp/mibs)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md"
        PATTERN systemd EXCLUDE)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/systemd DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# What a Debian binary package carries besides: its copyright and its
# changelog, compressed as dpkg expects (gzip -9n: no name or time inside, so
# that the same sources give the same package).
set(quv_debian ${CMAKE_SOURCE_DIR}/packaging/debian)
install(FILES ${quv_debian}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
                     COMMAND ${GZIP_PROGRAM} -9n -c ${quv_debian}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
                     DEPENDS ${quv_debian}/changelog VERBATIM)
  add_custom_target(quv_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME quv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "quv developers <quv-developers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fibre Channel SAN host agents: sensor, SNMP sub-agent, scope agent, client")
set(CPACK_PACKAGE_DESCRIPTION
    "The sensor quv-sn discovers the host's FC adapters, ports, targets, LUNs and\n\
I/O paths, samples per-LUN and per-path latency into histograms and keeps\n\
time-stamped records; the SNMP sub-agent quv-sa lets a remote management\n\
station reach it through snmpd; the scope agent quv-sca consolidates fabric\n\
and SCSI events of the HBA vendor's event library; quv-cli sends operator\n\
commands.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are those of the shared libraries the programs link
# (libsnmp, libhbaapi, libsgutils2, the C++ runtime).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS snmpd)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${quv_debian}/postinst ${quv_debian}/prerm ${quv_debian}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
