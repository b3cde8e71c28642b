# What the beds of the Debian package under QEMU (booted with systemd, and without it) share.

# Sets `usable` to whether the bed named `bed` can run in this build: it boots this build's
# Debian package and runs on Python 3 (Python3_EXECUTABLE, found here when nothing has found it
# yet and set for the caller). Says why not where it cannot.
function(yk_debian_bed_usable bed usable)
  set(${usable} FALSE PARENT_SCOPE)
  if(NOT TARGET yearkeep-deb)
    message(STATUS "${bed} under QEMU: no Debian package in this build; not tested")
    return()
  endif()
  if(NOT Python3_EXECUTABLE)
    find_package(Python3 COMPONENTS Interpreter QUIET)
  endif()
  if(NOT Python3_EXECUTABLE)
    message(STATUS "${bed} under QEMU: no Python 3; not tested")
    return()
  endif()
  set(Python3_EXECUTABLE ${Python3_EXECUTABLE} PARENT_SCOPE)
  set(${usable} TRUE PARENT_SCOPE)
endfunction()

# The tests of one root: <name>.root makes it, <name>.install installs the package on a disk of
# it, and <name>.<scenario> boots that disk again for each of SCENARIOS, each after the one
# before (fixtures <fixture>_root and <fixture>_installed). ROOT, INSTALL and RUN are their
# commands; RUN's is followed by the scenario's name.
function(yk_debian_bed_tests name fixture)
  cmake_parse_arguments(PARSE_ARGV 2 bed "" "" "ROOT;INSTALL;RUN;SCENARIOS")
  add_test(NAME ${name}.root COMMAND ${bed_ROOT})
  set_tests_properties(${name}.root PROPERTIES
    FIXTURES_SETUP ${fixture}_root LABELS qemu SKIP_RETURN_CODE 77 TIMEOUT 900)
  add_test(NAME ${name}.install COMMAND ${bed_INSTALL})
  set_tests_properties(${name}.install PROPERTIES
    FIXTURES_REQUIRED ${fixture}_root FIXTURES_SETUP ${fixture}_installed
    LABELS qemu SKIP_RETURN_CODE 77 TIMEOUT 300)
  foreach(scenario ${bed_SCENARIOS})
    add_test(NAME ${name}.${scenario} COMMAND ${bed_RUN} ${scenario})
    set_tests_properties(${name}.${scenario} PROPERTIES
      FIXTURES_REQUIRED ${fixture}_installed LABELS qemu SKIP_RETURN_CODE 77 TIMEOUT 400)
  endforeach()
endfunction()
