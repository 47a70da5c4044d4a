# Install rules and the Debian package.
#   cmake --install build --prefix /usr        the game in /usr/games, its assets in /usr/share/kestrova
#   cd build && cpack                          kestrova_VERSION_ARCH.deb and kestrova-server_VERSION_ARCH.deb
# The game finds its assets from its own place (../share/kestrova beside its folder), so a tree unpacked anywhere
# (dpkg -x) plays as well as an installed one.

set(KES_HOMEPAGE "https://kestrova.invalid" CACHE STRING "The game's home page; the metainfo's screenshots are under its docs/screenshots/")
set(KES_APP_ID com.kestrova.game)
string(TIMESTAMP KES_RELEASE_DATE "%Y-%m-%d" UTC)

install(TARGETS kestrova kestrova-notify RUNTIME DESTINATION ${KES_INSTALL_GAMEDIR} COMPONENT game)
install(DIRECTORY ${KES_ASSETS_DIR}/ DESTINATION ${KES_INSTALL_ASSETSDIR} COMPONENT game)
install(FILES packaging/${KES_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
configure_file(packaging/${KES_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${KES_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${KES_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT game)
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES packaging/icons/${size}x${size}/${KES_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES packaging/icons/${KES_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  COMPONENT game)
# Debian keeps manual pages compressed.
find_program(KES_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/kestrova.6.gz
  COMMAND ${KES_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/kestrova.6 > ${CMAKE_BINARY_DIR}/kestrova.6.gz
  DEPENDS packaging/kestrova.6 VERBATIM)
add_custom_target(manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/kestrova.6.gz)
install(FILES ${CMAKE_BINARY_DIR}/kestrova.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)

install(TARGETS kestrova-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrova-server COMPONENT server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VENDOR "Kestrova")
set(CPACK_PACKAGE_CONTACT "Kestrova maintainers <maintainers@kestrova.invalid>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${KES_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages come from the programs themselves (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl and the video libraries are opened on first use (dlopen), out of dpkg-shlibdeps' sight: named here.
set(kes_dlopened libcurl4)
foreach(m avutil swresample swscale avcodec avformat)
  string(REGEX MATCH "^[0-9]+" major "${LIBAV_lib${m}_VERSION}")
  list(APPEND kes_dlopened lib${m}${major})
endforeach()
string(REPLACE ";" ", " CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "${kes_dlopened}")
set(CPACK_DEBIAN_GAME_PACKAGE_NAME kestrova)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# systemd-run schedules the return reminders; without it they are only recorded.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS systemd)
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS kestrova-server)
# The first line is the synopsis; the rest the long description (dpkg indents it).
set(CPACK_DEBIAN_GAME_DESCRIPTION "word puzzle: trace the letters of a wheel to find hidden words
Each level shows a wheel of letter tiles and a grid of hidden answer words: trace the tiles to spell words.
Found answers fill the grid, bonus words earn coins, hints cost coins. Levels are grouped into stages, each a
country on a carousel and a world map, with content in Korean, English and Japanese.")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME kestrova-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# The Redis store is an option (--store redis:...); the SQLite one needs nothing more.
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS redis-server)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "game service for Kestrova: accounts, weekly rankings, cloud saves
kestrova-server keeps the players' accounts, their weekly leaderboards and their cloud saves, in SQLite or
Redis.")
include(CPack)
