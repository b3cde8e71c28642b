# The release files, in ${PROJECT_BINARY_DIR}/dist: the Debian package of the yearkeep command and
# the DOS release archive, each made by every build where its tools exist, and both by the target
# release-files. Included from the top-level CMakeLists.txt after the yearkeep and yearkeep-dos
# targets. Each release file is named after the project's version; a DOS archive of a window
# other than the release build's after its window too.

# A build of the i386 package for another build names that build's folder.
set(YEARKEEP_DIST_DIR ${PROJECT_BINARY_DIR}/dist CACHE PATH "Where the release files are made")
file(MAKE_DIRECTORY ${YEARKEEP_DIST_DIR})
set(YEARKEEP_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
set(YEARKEEP_RELEASE_TARGETS)

# The Linux command carries its C++ runtime: only the C library stays shared, so that the
# command runs wherever a C library is, and starts without loading three more libraries. The C
# library stays shared because the tests' stand-in for the clocks is a preloaded library, which a
# fully static program would never load: the command that ships is the command that is tested.
# The sanitizer runtimes want the shared C++ runtime.
function(yk_command_build_options target)
  if(NOT YEARKEEP_SANITIZE)
    # Unused parts of the C++ runtime are left out of the program.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
  # Debian's hardening: a read-only offset table, and checked buffer calls where optimised.
  target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
endfunction()
yk_command_build_options(yearkeep)
foreach(target yearkeep yk_posix yk_posix_translation yk_host)
  target_compile_definitions(${target} PRIVATE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endforeach()

# The Debian package. Not from a sanitizer build, whose command needs the sanitizer runtimes.
find_program(YEARKEEP_DPKG NAMES dpkg)
find_program(YEARKEEP_DPKG_DEB NAMES dpkg-deb)
find_program(YEARKEEP_DPKG_SHLIBDEPS NAMES dpkg-shlibdeps)
find_program(YEARKEEP_DPKG_PARSECHANGELOG NAMES dpkg-parsechangelog)
find_program(YEARKEEP_DPKG_ARCHITECTURE NAMES dpkg-architecture)
# The package is labelled with the Debian architecture of the compiler's target, which a cross
# build does not share with this machine: the compiler names its multiarch folder (also under
# -m32), and dpkg-architecture the Debian architecture of it.
if(YEARKEEP_DPKG_ARCHITECTURE)
  separate_arguments(yk_cxx_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${yk_cxx_flags} -print-multiarch
                  OUTPUT_VARIABLE yk_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(yk_multiarch)
    execute_process(COMMAND ${YEARKEEP_DPKG_ARCHITECTURE} -t ${yk_multiarch} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE YEARKEEP_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(YEARKEEP_DPKG AND YEARKEEP_DPKG_DEB AND YEARKEEP_DPKG_SHLIBDEPS AND YEARKEEP_DPKG_PARSECHANGELOG
   AND YEARKEEP_DEB_ARCH AND NOT YEARKEEP_SANITIZE)
  set(YEARKEEP_DEB ${YEARKEEP_DIST_DIR}/yearkeep_${PROJECT_VERSION}_${YEARKEEP_DEB_ARCH}.deb)

  # The unit and the manual page with the paths of a Debian system, whatever the install prefix.
  set(deb_dir ${PROJECT_BINARY_DIR}/packaging/deb)
  set(deb_settings_file /etc/default/yearkeep)
  function(yk_configure_for_debian source target)
    set(CMAKE_INSTALL_PREFIX /usr)
    set(CMAKE_INSTALL_FULL_SBINDIR /usr/sbin)
    set(CMAKE_INSTALL_FULL_SYSCONFDIR /etc)
    set(CMAKE_INSTALL_FULL_LOCALSTATEDIR /var)
    set(CMAKE_INSTALL_FULL_MANDIR /usr/share/man)
    set(YEARKEEP_SETTINGS_FILE ${deb_settings_file})
    configure_file(${source} ${target} @ONLY)
  endfunction()
  # The package's command reads the package's settings file: the build's own command where the
  # build was configured for the prefix /usr, else the same sources linked again with that path
  # (the only difference).
  if(YEARKEEP_SETTINGS_FILE STREQUAL deb_settings_file)
    set(deb_command yearkeep)
  else()
    set(deb_command yearkeep-deb-command)
    add_executable(${deb_command} ${YEARKEEP_POSIX_TOOL_SOURCES})
    target_compile_options(${deb_command} PRIVATE ${YEARKEEP_WARNINGS})
    target_compile_definitions(${deb_command} PRIVATE YEARKEEP_VERSION="${PROJECT_VERSION}"
      YEARKEEP_SETTINGS_FILE="${deb_settings_file}"
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    target_link_libraries(${deb_command} PRIVATE yk_core yk_posix CLI11::CLI11)
    yk_command_build_options(${deb_command})
    set_target_properties(${deb_command} PROPERTIES OUTPUT_NAME yearkeep
                          RUNTIME_OUTPUT_DIRECTORY ${deb_dir}/command)
  endif()
  foreach(unit yearkeep.service yearkeep-record.service yearkeep-record.timer)
    yk_configure_for_debian(${PROJECT_SOURCE_DIR}/packaging/${unit} ${deb_dir}/${unit})
  endforeach()
  yk_configure_for_debian(${PROJECT_SOURCE_DIR}/doc/yearkeep.8.in ${deb_dir}/yearkeep.8)

  set(deb_script ${CMAKE_CURRENT_LIST_DIR}/debian/build_deb.sh)
  add_custom_command(
    OUTPUT ${YEARKEEP_DEB}
    COMMAND ${deb_script} --version ${PROJECT_VERSION} --arch ${YEARKEEP_DEB_ARCH}
            --maintainer ${YEARKEEP_SUPPORT_ADDRESS} --binary $<TARGET_FILE:${deb_command}>
            --man ${deb_dir}/yearkeep.8 --unit ${deb_dir}/yearkeep.service
            --record-unit ${deb_dir}/yearkeep-record.service
            --timer ${deb_dir}/yearkeep-record.timer
            --init ${PROJECT_SOURCE_DIR}/packaging/yearkeep.init
            --cron ${PROJECT_SOURCE_DIR}/packaging/yearkeep.cron.daily
            --defaults ${PROJECT_SOURCE_DIR}/packaging/yearkeep.default
            --license ${PROJECT_SOURCE_DIR}/LICENSE --work ${deb_dir}/stage --out ${YEARKEEP_DEB}
    DEPENDS ${deb_command} ${deb_script} ${deb_dir}/yearkeep.8 ${deb_dir}/yearkeep.service
            ${deb_dir}/yearkeep-record.service ${deb_dir}/yearkeep-record.timer
            ${PROJECT_SOURCE_DIR}/packaging/yearkeep.init
            ${PROJECT_SOURCE_DIR}/packaging/yearkeep.cron.daily
            ${PROJECT_SOURCE_DIR}/packaging/yearkeep.default ${PROJECT_SOURCE_DIR}/LICENSE
            ${YEARKEEP_CHANGELOG} ${CMAKE_CURRENT_LIST_DIR}/debian/control.in
            ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
            ${CMAKE_CURRENT_LIST_DIR}/debian/postrm
    COMMENT "Debian package: ${YEARKEEP_DEB}"
    VERBATIM)
  add_custom_target(yearkeep-deb ALL DEPENDS ${YEARKEEP_DEB})
  list(APPEND YEARKEEP_RELEASE_TARGETS yearkeep-deb)
else()
  message(STATUS "yearkeep-deb: no dpkg-deb, dpkg-shlibdeps, dpkg-parsechangelog or "
                 "dpkg-architecture here, or a sanitizer build; the Debian package is not made")
endif()

# The i386 package beside an amd64 build's own: the command built again, for i686, by a build of
# its own (cmake/i686-linux-gnu.cmake, the i386 preset's toolchain) with this build's settings,
# which makes only the package, into this build's dist folder. It needs Debian's i686 cross
# compiler and the i386 C library (libc6:i386, whose package dpkg-shlibdeps names); without
# them the package is not made and its release tests report a skip.
# YEARKEEP_DEBS: the packages this build makes, as pairs of Debian architecture and file.
set(YEARKEEP_DEBS)
if(TARGET yearkeep-deb)
  list(APPEND YEARKEEP_DEBS ${YEARKEEP_DEB_ARCH} ${YEARKEEP_DEB})
endif()
if(TARGET yearkeep-deb AND YEARKEEP_DEB_ARCH STREQUAL "amd64")
  find_program(YEARKEEP_I686_CXX NAMES i686-linux-gnu-g++)
  execute_process(COMMAND ${YEARKEEP_DPKG} -s libc6:i386
                  RESULT_VARIABLE yk_no_i386_libc OUTPUT_QUIET ERROR_QUIET)
  if(YEARKEEP_I686_CXX AND yk_no_i386_libc EQUAL 0)
    # The package, made by the target yearkeep-i386; set only where it is made.
    set(YEARKEEP_DEB_I386 ${YEARKEEP_DIST_DIR}/yearkeep_${PROJECT_VERSION}_i386.deb)
    include(ExternalProject)
    ExternalProject_Add(yearkeep-i386
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${PROJECT_BINARY_DIR}/i386
      CMAKE_GENERATOR ${CMAKE_GENERATOR}
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/i686-linux-gnu.cmake
                 -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}
                 -DCMAKE_INSTALL_PREFIX=${CMAKE_INSTALL_PREFIX}
                 -DYEARKEEP_VALID_YEARS=${YEARKEEP_VALID_YEARS}
                 -DYEARKEEP_SUPPORT_ADDRESS=${YEARKEEP_SUPPORT_ADDRESS}
                 -DYEARKEEP_DIST_DIR=${YEARKEEP_DIST_DIR}
                 -DBUILD_TESTING=OFF -DYEARKEEP_DOS=OFF -DYEARKEEP_QEMU_TESTS=OFF
      BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target yearkeep-deb
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${YEARKEEP_DEB_I386}
      INSTALL_COMMAND ""
      USES_TERMINAL_BUILD ON)
    list(APPEND YEARKEEP_RELEASE_TARGETS yearkeep-i386)
    list(APPEND YEARKEEP_DEBS i386 ${YEARKEEP_DEB_I386})
  else()
    string(CONCAT YEARKEEP_DEB_I386_MISSING "no i686-linux-gnu-g++ or libc6:i386 here "
           "(scripts/install-deps.sh g++-i686-linux-gnu libc6:i386 installs them)")
    message(STATUS "yearkeep-i386: ${YEARKEEP_DEB_I386_MISSING}; the i386 package is not made")
  endif()
endif()

# The DOS release archive: the YEARKEEP.EXE that the DOS tests run, its user documentation, the
# licence and a package description for DOS software catalogues. Its YEARKEEP.TXT names the
# window of valid years that its program has built in.
function(yk_dos_zip zip exe window)
  set(zip_script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dos/make_dos_zip.py)
  set(dos_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dos)
  set(dos_texts ${dos_dir}/YEARKEEP.TXT.in ${dos_dir}/YEARKEEP.LSM.in ${PROJECT_SOURCE_DIR}/LICENSE)
  add_custom_command(
    OUTPUT ${zip}
    COMMAND ${Python3_EXECUTABLE} ${zip_script} --out ${zip}
            --changelog ${YEARKEEP_CHANGELOG}
            --set PROJECT_VERSION=${PROJECT_VERSION}
            --set YEARKEEP_SUPPORT_ADDRESS=${YEARKEEP_SUPPORT_ADDRESS}
            --set YEARKEEP_VALID_YEARS=${window}
            YEARKEEP.EXE=${exe}
            YEARKEEP.TXT=${dos_dir}/YEARKEEP.TXT.in
            LICENSE.TXT=${PROJECT_SOURCE_DIR}/LICENSE
            APPINFO/YEARKEEP.LSM=${dos_dir}/YEARKEEP.LSM.in
    DEPENDS ${exe} ${zip_script} ${dos_texts} ${YEARKEEP_CHANGELOG}
    COMMENT "DOS release archive: ${zip}"
    VERBATIM)
endfunction()

if(YEARKEEP_DOS_AVAILABLE)
  # Only the release window's archive has the release name: another build's names its window,
  # so that a program of another window is never taken for the release. An archive of the
  # release name that an earlier configuration of this folder left is removed.
  set(YEARKEEP_RELEASE_DOS_ZIP_NAME yearkeep-${PROJECT_VERSION}-dos.zip)
  if(YEARKEEP_VALID_YEARS STREQUAL YEARKEEP_RELEASE_VALID_YEARS)
    set(YEARKEEP_DOS_ZIP ${YEARKEEP_DIST_DIR}/${YEARKEEP_RELEASE_DOS_ZIP_NAME})
  else()
    set(YEARKEEP_DOS_ZIP
        ${YEARKEEP_DIST_DIR}/yearkeep-${PROJECT_VERSION}-dos-${YEARKEEP_VALID_YEARS}.zip)
    file(REMOVE ${YEARKEEP_DIST_DIR}/${YEARKEEP_RELEASE_DOS_ZIP_NAME})
  endif()
  yk_dos_zip(${YEARKEEP_DOS_ZIP} ${YEARKEEP_DOS_EXE} ${YEARKEEP_VALID_YEARS})
  add_custom_target(yearkeep-dos-zip ALL DEPENDS yearkeep-dos ${YEARKEEP_DOS_ZIP})
  list(APPEND YEARKEEP_RELEASE_TARGETS yearkeep-dos-zip)
  # The archive as the release build makes it, where this build has another window.
  set(YEARKEEP_RELEASE_DOS_ZIP ${YEARKEEP_DOS_ZIP})
  if(NOT YEARKEEP_RELEASE_DOS_EXE STREQUAL YEARKEEP_DOS_EXE)
    set(YEARKEEP_RELEASE_DOS_ZIP
        ${PROJECT_BINARY_DIR}/release-window/${YEARKEEP_RELEASE_DOS_ZIP_NAME})
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/release-window)
    yk_dos_zip(${YEARKEEP_RELEASE_DOS_ZIP} ${YEARKEEP_RELEASE_DOS_EXE}
               ${YEARKEEP_RELEASE_VALID_YEARS})
    add_custom_target(yearkeep-dos-release-window-zip ALL
                      DEPENDS yearkeep-dos-release-window ${YEARKEEP_RELEASE_DOS_ZIP})
  endif()
endif()

if(TARGET yearkeep-deb AND TARGET yearkeep-dos-zip AND NOT YEARKEEP_DEB_I386_MISSING)
  add_custom_target(release-files DEPENDS ${YEARKEEP_RELEASE_TARGETS})
else()
  add_custom_target(release-files
    COMMAND ${CMAKE_COMMAND} -E echo "release-files: this build cannot make every release file"
    COMMAND ${CMAKE_COMMAND} -E false
    DEPENDS ${YEARKEEP_RELEASE_TARGETS})
endif()
