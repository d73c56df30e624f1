# Installation and packages: `cmake --install` lays out bin/, the manual page and the documentation
# with the demo survey; `make package` makes the Debian package, `make package-windows` the zip.
include(GNUInstallDirs)

configure_file(${PROJECT_SOURCE_DIR}/doc/laygps.1.in ${PROJECT_BINARY_DIR}/laygps.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/doc/laygps-mappa.1.in ${PROJECT_BINARY_DIR}/laygps-mappa.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/doc/laygps-pos.1.in ${PROJECT_BINARY_DIR}/laygps-pos.1 @ONLY)
# The demo survey, with the receiver's log of its walk (samples/demo/survey.nmea, made by
# tools/demo_nmea from the GPS log) for laygps-pos.
set(demo_files ${PROJECT_SOURCE_DIR}/samples/demo/survey.bin ${PROJECT_SOURCE_DIR}/samples/demo/survey.lay
               ${PROJECT_SOURCE_DIR}/samples/demo/survey.pos ${PROJECT_SOURCE_DIR}/samples/demo/survey.nmea)

set(CPACK_PACKAGE_NAME laygps)
set(CPACK_PACKAGE_VENDOR "The laygps developers")
set(CPACK_PACKAGE_CONTACT "The laygps developers <laygps@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "join a radar profile's picked layers to its GPS log")

if(WIN32)
  # The zip a Windows user unzips and double-clicks: the program, LEGGIMI.txt with CR LF line ends,
  # and the demo survey beside them, ready to convert.
  file(READ ${PROJECT_SOURCE_DIR}/packaging/LEGGIMI.txt leggimi)
  string(CONFIGURE "${leggimi}" leggimi @ONLY)
  string(REPLACE "\n" "\r\n" leggimi "${leggimi}")
  file(WRITE ${PROJECT_BINARY_DIR}/LEGGIMI.txt "${leggimi}")
  install(TARGETS laygps laygps-mappa laygps-pos RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/LEGGIMI.txt ${demo_files} ${PROJECT_SOURCE_DIR}/doc/demo-map.png DESTINATION .)
  # The manual pages as pages for the browser, linked to one another, where mandoc is there
  # (make package-windows installs it, and its test asks for the pages).
  find_program(MANDOC mandoc)
  if(MANDOC)
    set(manual_pages "")
    foreach(page laygps laygps-mappa laygps-pos)
      add_custom_command(OUTPUT ${page}.html
        COMMAND ${MANDOC} -T html -O man=%N.html ${PROJECT_BINARY_DIR}/${page}.1 > ${page}.html
        DEPENDS ${PROJECT_BINARY_DIR}/${page}.1)
      list(APPEND manual_pages ${PROJECT_BINARY_DIR}/${page}.html)
    endforeach()
    add_custom_target(manual_html ALL DEPENDS ${manual_pages})
    install(FILES ${manual_pages} DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME laygps-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

install(TARGETS laygps laygps-mappa laygps-pos RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
# The README's pictures, where the README names them.
install(FILES doc/demo-map.png doc/check-minute-ends.png doc/check-outages.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc
        COMPONENT program)
install(FILES ${demo_files} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/demo COMPONENT program)
install(FILES ${PROJECT_BINARY_DIR}/laygps.1 ${PROJECT_BINARY_DIR}/laygps-mappa.1 ${PROJECT_BINARY_DIR}/laygps-pos.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT manual)

# What Debian policy asks of a package, in its own component: the manual page and the changelog
# compressed, and the copyright file.
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT laygps.1.gz laygps-mappa.1.gz laygps-pos.1.gz changelog.gz
  COMMAND ${GZIP} -9n -c laygps.1 > laygps.1.gz
  COMMAND ${GZIP} -9n -c laygps-mappa.1 > laygps-mappa.1.gz
  COMMAND ${GZIP} -9n -c laygps-pos.1 > laygps-pos.1.gz
  COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/laygps.1 ${PROJECT_BINARY_DIR}/laygps-mappa.1 ${PROJECT_BINARY_DIR}/laygps-pos.1
          ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(debian_docs ALL DEPENDS laygps.1.gz laygps-mappa.1.gz laygps-pos.1.gz changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/laygps.1.gz ${PROJECT_BINARY_DIR}/laygps-mappa.1.gz ${PROJECT_BINARY_DIR}/laygps-pos.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# CPack puts the summary on the first line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A ground-penetrating-radar survey walks a radar along a profile while a GPS
logs positions. laygps joins the three files of such a survey: for every
picked layer line it reads the acquisition time of the referenced trace in
the radar data file, finds the two GPS fixes around that time, interpolates
the position linearly in time and writes the line extended by time, position,
GPS altitude and distance along the profile, with a log of every match.
It is an interactive console program with Italian texts. Its companion
laygps-mappa puts a converted profile on a map, as GeoJSON for a GIS, and
laygps-pos makes a receiver's own NMEA log into a GPS log it reads right.")
# The release's source archive, laygps-VERSION.tar.gz (make source): the tree as it stands, without
# the build folders, the demo's output and git's own files.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME laygps-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build/" "/build-[^/]*/" "/demo-out/" "~$")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-options.cmake)
include(CPack)
