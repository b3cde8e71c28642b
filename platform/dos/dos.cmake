# The MS-DOS program YEARKEEP.EXE: the unchanged core and the backend in platform/dos/, built by
# the host's g++ as 16-bit real-mode code for the 386, linked by ld into a one-segment MZ
# executable. Included from the top-level CMakeLists.txt; when the host's tools cannot build
# 16-bit code, the target is left out and YEARKEEP_DOS_AVAILABLE is OFF.

set(YEARKEEP_DOS_AVAILABLE OFF)
find_program(YEARKEEP_DOS_LD NAMES ld)
find_program(YEARKEEP_DOS_OBJCOPY NAMES objcopy)
find_program(YEARKEEP_DOS_OBJDUMP NAMES objdump)
find_program(YEARKEEP_DOS_NM NAMES nm)
find_package(Python3 COMPONENTS Interpreter QUIET)

if(YEARKEEP_DOS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND YEARKEEP_DOS_LD AND YEARKEEP_DOS_OBJCOPY
   AND YEARKEEP_DOS_OBJDUMP AND YEARKEEP_DOS_NM AND Python3_Interpreter_FOUND)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -m16 -march=i386 -ffreestanding -x c++ -c /dev/null
            -o ${CMAKE_BINARY_DIR}/dos-probe.o
    RESULT_VARIABLE yearkeep_dos_probe OUTPUT_QUIET ERROR_QUIET)
  if(yearkeep_dos_probe EQUAL 0)
    set(YEARKEEP_DOS_AVAILABLE ON)
  endif()
endif()

if(NOT YEARKEEP_DOS_AVAILABLE)
  message(STATUS "yearkeep-dos: no 16-bit g++/ld toolchain here, or YEARKEEP_DOS is OFF; "
                 "YEARKEEP.EXE is not built")
  return()
endif()

# Real mode, one segment, nothing of the host's runtime: no libgcc, no C library, no x87 (a
# float would show up as an undefined soft-float helper). Optimisation for size across the whole
# program, and what keeps the 16-bit code small where every 32-bit operand or address costs a
# prefix byte: three register arguments, small structures returned in registers (TextView,
# FileResult, DisplayInfo's parts), a 4-byte stack alignment, no inlining that grows a stack
# frame, no jump tables (their 32-bit entries), no saving of registers around calls, the callee
# popping stack arguments, no rewrites that GCC's cost model for 32-bit code finds cheaper (the
# "expensive" combiner passes, loop-invariant motion, branches turned into flag arithmetic,
# small loops unrolled, the forward propagation and constant passes that widen 16-bit values),
# data aligned only as the ABI needs; each flag was measured on the program's size. The same code-generation flags go
# to the link, where the whole program is compiled.
set(YEARKEEP_DOS_CODE_FLAGS
  -m16 -march=i386 -Oz -flto -ffreestanding -fno-exceptions -fno-rtti -fno-pie
  -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics -nostdlib
  -mno-80387 -fomit-frame-pointer -mregparm=3 -freg-struct-return -mpreferred-stack-boundary=2
  -mrtd -fconserve-stack -fno-jump-tables -fno-caller-saves -fno-expensive-optimizations
  -fno-tree-loop-im -fno-if-conversion -fno-ssa-phiopt --param=max-completely-peel-times=1
  -fno-tree-forwprop -fno-forward-propagate -fno-tree-ccp -fno-tree-scev-cprop
  -malign-data=abi)
set(YEARKEEP_DOS_CXX_FLAGS -std=c++17 ${YEARKEEP_DOS_CODE_FLAGS}
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=
  ${YEARKEEP_WARNINGS} -I${PROJECT_SOURCE_DIR})
set(YEARKEEP_DOS_DEFINITIONS ${YEARKEEP_CORE_DEFINITIONS} ${YEARKEEP_WINDOW_DEFINITIONS})
list(TRANSFORM YEARKEEP_DOS_DEFINITIONS PREPEND -D)
set(YEARKEEP_DOS_ASM_FLAGS -m16 -march=i386 -I${PROJECT_SOURCE_DIR})
set(YEARKEEP_DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dos_program.ld)
set(YEARKEEP_DOS_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_program.py)
set(YEARKEEP_DOS_SIZE_MAP ${CMAKE_CURRENT_LIST_DIR}/size_map.py)

# Compiles SOURCES into objects under OBJECT_DIR; the object paths go into OUT_VAR.
function(yk_dos_compile out_var object_dir)
  set(objects)
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" stem ${relative})
    set(object ${object_dir}/${stem}.o)
    if(source MATCHES "\\.S$")
      set(flags ${YEARKEEP_DOS_ASM_FLAGS})
    else()
      set(flags ${YEARKEEP_DOS_CXX_FLAGS} ${YEARKEEP_DOS_DEFINITIONS})
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_CXX_COMPILER} ${flags} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "DOS: compiling ${relative}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# Links OBJECTS into the MZ executable EXE with ld, driven by g++ for the whole-program step
# (an ELF image and ld's map beside it), then checks it: nothing undefined, no floating-point
# instruction, and its size printed. Sections that nothing refers to are left out. With SIZE_MAP the build also prints where the bytes go,
# from the map: each function is linked in a section of its own for that.
function(yk_dos_link exe)
  cmake_parse_arguments(PARSE_ARGV 1 link "SIZE_MAP" "" "")
  set(objects ${link_UNPARSED_ARGUMENTS})
  set(elf ${exe}.elf)
  set(size_map)
  if(link_SIZE_MAP)
    set(size_map COMMAND ${Python3_EXECUTABLE} ${YEARKEEP_DOS_SIZE_MAP} --map ${exe}.map
                         --exe ${exe} --list ${exe}.sizes.txt)
  endif()
  add_custom_command(
    OUTPUT ${exe}
    BYPRODUCTS ${elf} ${exe}.map
    COMMAND ${CMAKE_CXX_COMPILER} ${YEARKEEP_DOS_CODE_FLAGS} -ffunction-sections -static -no-pie
            -Wl,--no-warn-rwx-segments -Wl,--build-id=none -Wl,--gc-sections
            -Wl,-T,${YEARKEEP_DOS_LINKER_SCRIPT} -Wl,-Map,${exe}.map -o ${elf} ${objects}
    COMMAND ${YEARKEEP_DOS_OBJCOPY} -O binary ${elf} ${exe}
    COMMAND ${Python3_EXECUTABLE} ${YEARKEEP_DOS_CHECK} --nm ${YEARKEEP_DOS_NM}
            --objdump ${YEARKEEP_DOS_OBJDUMP} --elf ${elf} --exe ${exe} ${objects}
    ${size_map}
    DEPENDS ${objects} ${YEARKEEP_DOS_LINKER_SCRIPT} ${YEARKEEP_DOS_CHECK} ${YEARKEEP_DOS_SIZE_MAP}
    COMMENT "DOS: linking ${exe}"
    VERBATIM)
endfunction()

yk_sources(YEARKEEP_DOS_SOURCES platform/dos/*.cpp platform/pc/*.cpp platform/dos/*.S)
set(YEARKEEP_DOS_DIR ${CMAKE_BINARY_DIR}/dos)
yk_dos_compile(yearkeep_dos_objects ${YEARKEEP_DOS_DIR}/obj
  ${YEARKEEP_CORE_SOURCES} ${YEARKEEP_DOS_SOURCES})
set(YEARKEEP_DOS_EXE ${YEARKEEP_DOS_DIR}/YEARKEEP.EXE)
yk_dos_link(${YEARKEEP_DOS_EXE} SIZE_MAP ${yearkeep_dos_objects})
add_custom_target(yearkeep-dos ALL DEPENDS ${YEARKEEP_DOS_EXE})

# The window of valid years that the release build (the preset "release") has built in.
file(READ ${PROJECT_SOURCE_DIR}/CMakePresets.json yearkeep_presets)
string(JSON yearkeep_preset_count LENGTH "${yearkeep_presets}" configurePresets)
math(EXPR yearkeep_last_preset "${yearkeep_preset_count} - 1")
foreach(index RANGE ${yearkeep_last_preset})
  string(JSON name GET "${yearkeep_presets}" configurePresets ${index} name)
  if(name STREQUAL "release")
    string(JSON YEARKEEP_RELEASE_VALID_YEARS GET "${yearkeep_presets}" configurePresets ${index}
           cacheVariables YEARKEEP_VALID_YEARS)
  endif()
endforeach()
if(NOT YEARKEEP_RELEASE_VALID_YEARS MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9][0-9][0-9])$")
  message(FATAL_ERROR "CMakePresets.json: the release preset's YEARKEEP_VALID_YEARS")
endif()
set(yearkeep_release_window YEARKEEP_FIRST_VALID_YEAR=${CMAKE_MATCH_1}
                            YEARKEEP_LAST_VALID_YEAR=${CMAKE_MATCH_2})

# The program that the release archive carries: this build's own where its window is the
# release build's, else the same objects with the release window's one source compiled for
# it, so that every build makes and tests the program that ships.
if(YEARKEEP_RELEASE_VALID_YEARS STREQUAL YEARKEEP_VALID_YEARS)
  set(YEARKEEP_RELEASE_DOS_EXE ${YEARKEEP_DOS_EXE})
else()
  function(yk_dos_release_window_program)
    set(window_source ${PROJECT_SOURCE_DIR}/platform/dos/dos_valid_years.cpp)
    set(objects ${yearkeep_dos_objects})
    list(FILTER objects EXCLUDE REGEX "/platform_dos_dos_valid_years\\.cpp\\.o$")
    set(YEARKEEP_DOS_DEFINITIONS ${YEARKEEP_CORE_DEFINITIONS} ${yearkeep_release_window})
    list(TRANSFORM YEARKEEP_DOS_DEFINITIONS PREPEND -D)
    yk_dos_compile(window_objects ${YEARKEEP_DOS_DIR}/release-window-obj ${window_source})
    yk_dos_link(${YEARKEEP_DOS_DIR}/release-window/YEARKEEP.EXE ${objects} ${window_objects})
  endfunction()
  file(MAKE_DIRECTORY ${YEARKEEP_DOS_DIR}/release-window)
  yk_dos_release_window_program()
  set(YEARKEEP_RELEASE_DOS_EXE ${YEARKEEP_DOS_DIR}/release-window/YEARKEEP.EXE)
  add_custom_target(yearkeep-dos-release-window ALL DEPENDS ${YEARKEEP_RELEASE_DOS_EXE})
endif()

# The pieces of the backend that the project's other DOS programs (the test harness, the
# interrupt-call check, the FreeDOS host link) link too: the start, the runtime helpers, the
# register and service calls.
yk_sources(YEARKEEP_DOS_SHARED_SOURCES platform/dos/dos_machine.cpp platform/dos/interrupt_call.S
  platform/dos/runtime_helpers.S platform/dos/service_call.S platform/dos/start.S)
