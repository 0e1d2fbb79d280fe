# Installing Tonalift as a Linux desktop expects, and a Debian package of it.
#
#   cmake --install build --prefix /usr/local
#   cd build && cpack          (tonalift_<version>_<arch>.deb)
#
# The program and the operating manual go together into lib/tonalift, because the
# HELP button starts the manual from the program's own folder; bin/tonalift is a link
# to the program (Qt finds the program's folder through the resolved executable).
# The pictures are built into the program; the icons, the desktop entry and the man
# page go where the desktop and man look for them.

set(tonalift_program_dir lib/tonalift)
set(tonalift_packaging ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS tonalift OperatingManual RUNTIME DESTINATION ${tonalift_program_dir})
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/tonalift\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(REMOVE \"\${link}\")
  file(CREATE_LINK ../${tonalift_program_dir}/tonalift \"\${link}\" SYMBOLIC)
  message(STATUS \"Installing: \${link} -> ../${tonalift_program_dir}/tonalift\")")

install(FILES ${tonalift_packaging}/tonalift.desktop DESTINATION share/applications)
foreach(size 48 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/tonalift-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tonalift.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/tonalift.svg DESTINATION share/icons/hicolor/scalable/apps)

# The man page carries the project's version and is installed compressed.
configure_file(${tonalift_packaging}/tonalift.1 ${CMAKE_BINARY_DIR}/packaging/tonalift.1 @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/tonalift.1.gz
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/tonalift.1 > ${CMAKE_BINARY_DIR}/packaging/tonalift.1.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/tonalift.1
  COMMENT "Compressing the man page")
add_custom_target(tonalift_man_page ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/tonalift.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tonalift.1.gz DESTINATION share/man/man1)

# Debian package: library dependencies come from dpkg-shlibdeps; Qt's platform
# plugins are loaded at run time, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonalift)
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_CONTACT "Corvane <tonalift@corvane.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "play a song in another key and at another tempo")
set(CPACK_PACKAGE_DESCRIPTION "Tonalift plays one MP3 or WAV song at a time and changes its key in
semitones and its tempo in steps of one detected beat per minute while it
plays, with a fast engine (SoundTouch) and a high-quality one (Rubber Band)
and an offline preview.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
include(CPack)
