# The Linux package: a .deb built by CPack (scripts/package). Everything of the program lives
# in /usr/lib/tarn-vpn/ (the executables find the library, the core and the assets beside
# themselves, exactly as in the build tree), with /usr/bin/tarn-vpn pointing at it, the desktop
# entry that owns the link scheme, the icons and the sign-in restore.
#
# The core is not part of the source: the package takes the binary scripts/core built
# (TARN_CORE_BINARY; by default its pinned build, once it exists).
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/core --path
  OUTPUT_VARIABLE tarn_core_default OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS "${tarn_core_default}")
  set(tarn_core_default "")
endif()
set(TARN_CORE_BINARY "${tarn_core_default}" CACHE FILEPATH "The core binary the package ships as tarn-core")
if(NOT TARN_CORE_BINARY AND tarn_core_default)
  set(TARN_CORE_BINARY "${tarn_core_default}" CACHE FILEPATH "The core binary the package ships as tarn-core" FORCE)
endif()

set(tarn_linux ${PROJECT_SOURCE_DIR}/packaging/linux)

install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ../${TARN_INSTALL_APPDIR}/tarn_vpn \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/tarn-vpn\" SYMBOLIC)")
install(FILES ${tarn_linux}/tarn-vpn.desktop DESTINATION share/applications)
install(FILES ${tarn_linux}/tarn-vpn-restore.desktop DESTINATION /etc/xdg/autostart)

# The icons of the desktop entry, rendered from the same drawing as the window's logo mark.
set(tarn_icons)
foreach(size 16 24 32 48 64 128 256)
  set(icon ${CMAKE_BINARY_DIR}/hicolor/${size}x${size}/apps/tarn-vpn.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/hicolor/${size}x${size}/apps
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
      $<TARGET_FILE:svg2png> ${PROJECT_SOURCE_DIR}/assets/src/logo_mark.svg ${icon} ${size}
    DEPENDS svg2png ${PROJECT_SOURCE_DIR}/assets/src/logo_mark.svg
    VERBATIM)
  list(APPEND tarn_icons ${icon})
  install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tarn_desktop_icons ALL DEPENDS ${tarn_icons})

install(TARGETS tarn-netclean RUNTIME DESTINATION ${TARN_INSTALL_APPDIR})

# The core, its licence and where its source is.
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/core --source
  OUTPUT_VARIABLE tarn_core_source OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(tarn_core_source)
list(GET tarn_core_source 0 TARN_CORE_MODULE)
list(GET tarn_core_source 1 TARN_CORE_VERSION)
list(GET tarn_core_source 2 TARN_CORE_TAGS)
configure_file(${tarn_linux}/copyright.in ${CMAKE_BINARY_DIR}/package-docs/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package-docs/copyright DESTINATION share/doc/tarn-vpn)
if(TARN_CORE_BINARY)
  install(PROGRAMS ${TARN_CORE_BINARY} DESTINATION ${TARN_INSTALL_APPDIR} RENAME tarn-core)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/core --licence
    OUTPUT_VARIABLE tarn_core_licence OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE licence_found)
  if(NOT licence_found EQUAL 0)
    message(FATAL_ERROR "The core's licence was not found (scripts/core --licence)")
  endif()
  install(FILES ${tarn_core_licence} DESTINATION share/doc/tarn-vpn RENAME tarn-core.LICENSE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarn-vpn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TARN VPN <support@tarn-vpn.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "One-button VPN client")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "One-button VPN client
 TARN VPN connects through a subscription's servers with one button, keeps the tunnel alive
 and always puts the network back as it found it. The tunnel core runs as the signed-in user
 with the one capability it needs (cap_net_admin), set when the package is configured.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The QML modules and the platform plugins are loaded at run time, where shlibdeps cannot
# see them; setcap is what postinst runs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libcap2-bin, qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtqml-workerscript, qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-shell-extension-appindicator | plasma-workspace, libglib2.0-bin")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libkf5config-bin")
# The sign-in restore's entry lives in /etc, so it is the administrator's to change (a conffile,
# kept until a purge: its TryExec lets the desktop skip it once the program is gone).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${tarn_linux}/postinst ${tarn_linux}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
