# Runs at install time, from cmake --install: the unit, the manual page and the settings file
# name and take the paths of this install, for the prefix the install is given (which may differ
# from the one the build was configured with). As GNUInstallDirs has it, the prefix /usr keeps
# its settings in the system's /etc, any other prefix in its own etc.
#
# Set before it is included: YK_SOURCE_DIR, YK_BINARY_DIR, PROJECT_VERSION, the settings file
# that the command has built in (YEARKEEP_SETTINGS_FILE, which the manual page names), and the
# install folders as the build names them (relative to the prefix, or absolute): YK_SBINDIR,
# YK_SYSCONFDIR, YK_LOCALSTATEDIR, YK_MANDIR, YK_UNIT_DIR.

function(yk_full_install_dir result relative system_wide)
  if(IS_ABSOLUTE "${relative}")
    set(full "${relative}")
  elseif(system_wide AND "${CMAKE_INSTALL_PREFIX}" MATCHES "^/usr/?$")
    set(full "/${relative}")
  else()
    set(full "${CMAKE_INSTALL_PREFIX}/${relative}")
  endif()
  set(${result} "${full}" PARENT_SCOPE)
endfunction()

yk_full_install_dir(CMAKE_INSTALL_FULL_SBINDIR "${YK_SBINDIR}" FALSE)
yk_full_install_dir(CMAKE_INSTALL_FULL_SYSCONFDIR "${YK_SYSCONFDIR}" TRUE)
yk_full_install_dir(CMAKE_INSTALL_FULL_LOCALSTATEDIR "${YK_LOCALSTATEDIR}" TRUE)
yk_full_install_dir(CMAKE_INSTALL_FULL_MANDIR "${YK_MANDIR}" FALSE)
yk_full_install_dir(yk_unit_dir "${YK_UNIT_DIR}" FALSE)

# A folder of its own for each destination, so that installs side by side do not meet.
string(MD5 yk_destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(yk_configured "${YK_BINARY_DIR}/install-configured/${yk_destination}")
set(yk_units yearkeep.service yearkeep-record.service yearkeep-record.timer)
foreach(unit IN LISTS yk_units)
  configure_file("${YK_SOURCE_DIR}/packaging/${unit}" "${yk_configured}/${unit}" @ONLY)
endforeach()
configure_file("${YK_SOURCE_DIR}/doc/yearkeep.8.in" "${yk_configured}/yearkeep.8" @ONLY)

# file(INSTALL) puts DESTDIR in front and records each file in the install manifest.
file(INSTALL DESTINATION "${CMAKE_INSTALL_FULL_MANDIR}/man8" TYPE FILE
     FILES "${yk_configured}/yearkeep.8")
list(TRANSFORM yk_units PREPEND "${yk_configured}/")
file(INSTALL DESTINATION "${yk_unit_dir}" TYPE FILE FILES ${yk_units})
file(INSTALL DESTINATION "${CMAKE_INSTALL_FULL_SYSCONFDIR}/default" TYPE FILE
     FILES "${YK_SOURCE_DIR}/packaging/yearkeep.default" RENAME yearkeep)
file(REMOVE_RECURSE "${yk_configured}")
# The command finds its settings without /proc, at the path the build was configured with.
set(yk_installed_settings "${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/yearkeep")
if(NOT yk_installed_settings STREQUAL YEARKEEP_SETTINGS_FILE)
  message(STATUS "yearkeep reads its settings from ${YEARKEEP_SETTINGS_FILE}, as the build was "
                 "configured; ${yk_installed_settings} only with --settings (configure with "
                 "-DCMAKE_INSTALL_PREFIX=${CMAKE_INSTALL_PREFIX} for a command that reads it)")
endif()
