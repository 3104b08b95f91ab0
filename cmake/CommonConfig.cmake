# One INTERFACE target carries the language level, warnings and defines;
# every target of the project links it.
add_library(rigscout_common INTERFACE)
target_compile_features(rigscout_common INTERFACE cxx_std_17)
set(CMAKE_CXX_EXTENSIONS OFF)
# Headers are included by their path from the source root ("machine/CompatReport.h").
target_include_directories(rigscout_common INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)

if(MSVC)
  target_compile_options(rigscout_common INTERFACE /W4)
  if(RIGSCOUT_WERROR)
    target_compile_options(rigscout_common INTERFACE /WX)
  endif()
else()
  target_compile_options(rigscout_common INTERFACE -Wall -Wextra -Wnon-virtual-dtor)
  if(RIGSCOUT_WERROR)
    target_compile_options(rigscout_common INTERFACE -Werror)
  endif()
endif()

# Stricter still for the product libraries' own sources, linked PRIVATE so neither the
# tests, the tools nor code generated for other targets inherit it. C casts hide what a
# conversion does; a shadowed name is read for the wrong variable. Qt's own switches:
# no implicit 8-bit text into QString (its encoding would be a guess) and no narrowing
# in connect(). (QT_STRICT_ITERATORS stays off: mixed with code built without it, the
# same inline container members would get two different layouts.)
add_library(rigscout_strict INTERFACE)
if(NOT MSVC)
  target_compile_options(rigscout_strict INTERFACE -Wold-style-cast -Wshadow)
endif()
target_compile_definitions(rigscout_strict INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

if(WIN32)
  target_compile_definitions(rigscout_common INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

if(RIGSCOUT_SANITIZE STREQUAL "address")
  target_compile_options(rigscout_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(rigscout_common INTERFACE -fsanitize=address,undefined)
elseif(RIGSCOUT_SANITIZE STREQUAL "thread")
  target_compile_options(rigscout_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(rigscout_common INTERFACE -fsanitize=thread)
endif()

# The tool's version is the project's (CMakeLists.txt, project(Rigscout VERSION ...)), where
# the release scripts read it too; every user in C++ includes "ToolVersion.h".
if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "project(Rigscout VERSION ...) must be MAJOR.MINOR.PATCH.BUILD, is \"${PROJECT_VERSION}\"")
endif()
set(RIGSCOUT_TOOL_VERSION "${PROJECT_VERSION}")
set(RIGSCOUT_TOOL_BUILD ${PROJECT_VERSION_TWEAK})
configure_file(${CMAKE_CURRENT_LIST_DIR}/ToolVersion.h.in ${PROJECT_BINARY_DIR}/generated/ToolVersion.h @ONLY)

include(PolicyTable)
rigscout_generate_policy_table()

# Adds a GoogleTest executable for one subsystem, run by ctest under the
# offscreen Qt platform and a fixed locale.
function(rigscout_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE rigscout_common ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  # The Windows Qt has no offscreen platform: its tests show real windows, under Wine
  # on a virtual display.
  set(platform offscreen)
  if(WIN32)
    set(platform windows)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};LANG=C.UTF-8;LC_ALL=C.UTF-8;RIGSCOUT_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
