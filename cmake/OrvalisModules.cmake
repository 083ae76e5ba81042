# Each folder of src/ with a CMakeLists.txt is one module.
#
#   orvalis_core_module(NAME DEPS <targets>)   a core module: plain C++, never Qt.
#   orvalis_qt_module(NAME DEPS <targets>)     a document or forms module (QtGui / Qt Widgets).
#
# The `core` library is the union of every core module, `forms` the union of the
# forms modules; `base` and `document` are single modules of their own.

set(ORVALIS_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)

function(_orvalis_sources out)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    # A module whose first file is still to come: keep the tree configurable.
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/empty_module.cpp)
    file(WRITE ${_empty} "")
    set(_src ${_empty})
  endif()
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

# Precompiled headers. Most of a window file's compile is the front end
# reading Qt Widgets again, and most of a test file's reading GoogleTest: the
# headers below are read once per kind of target, in a host library of its
# own with the same flags (GCC takes a precompiled header only under the
# flags it was made with), and every window or test file loads the result.
# Window modules load the Qt headers, window tests the Qt headers (and under
# clang the test headers), and under clang every other test program the test
# headers. The clang builds (sanitizers, threads) use them too: under clang
# they save about half of each such file's compile (a window file 9.7 s of
# CPU without, 3.8 s with; a core test file 4.5 s without, 2.3 s with), at
# the cost of tying those files' compiler cache entries to the checkout's
# folder (a clean clone in the same folder, as in CI, is served as before).
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off.
set(ORVALIS_PCH_QT
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFileDialog> <QGridLayout> <QGroupBox>
  <QHBoxLayout> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QMenuBar> <QPainter> <QPlainTextEdit>
  <QPushButton> <QRadioButton> <QString> <QTextBlock> <QTextCursor> <QTextDocument> <QTextEdit>
  <QTimer> <QVBoxLayout> <QWidget>
  <algorithm> <functional> <memory> <optional> <string> <string_view> <vector>)
set(ORVALIS_PCH_TESTS
  <gmock/gmock.h> <gtest/gtest.h>
  <algorithm> <filesystem> <fstream> <functional> <map> <memory> <optional> <set> <sstream> <string>
  <string_view> <vector>)
set(ORVALIS_PCH_WIDGET_TESTS ${ORVALIS_PCH_QT} ${ORVALIS_PCH_TESTS})
list(REMOVE_DUPLICATES ORVALIS_PCH_WIDGET_TESTS)
# Under clang the standard library headers alone take about two seconds of
# every file's compile (C++20): the libraries without headers of their own
# above (the core modules, the document layer, the test helpers, the
# programs' libraries) load these, in the clang builds with units only (see
# _orvalis_libraries_pch).
set(ORVALIS_PCH_LIBS
  <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional>
  <map> <memory> <optional> <set> <sstream> <string> <string_view> <unordered_map> <utility> <vector>)

# Makes (once) the host `host` of the precompiled headers listed in the
# variable `headers`, compiled as a target of the same kind as `target` (a
# library or a program: clang refuses a header made for one in the other)
# linking `libs`, and has `target` use it.
function(_orvalis_pch target host headers)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    return()
  endif()
  if(NOT TARGET ${host})
    set(_src ${PROJECT_BINARY_DIR}/pch/${host}.cpp)
    get_target_property(_type ${target} TYPE)
    set(_text "// Compiles the precompiled headers of ${host}.\n")
    if(_type STREQUAL "EXECUTABLE")
      string(APPEND _text "int main() { return 0; }\n")
    endif()
    # Written only when it changes, so that the host is not rebuilt for
    # nothing; a build folder from before the host was a program gets main.
    set(_old "")
    if(EXISTS ${_src})
      file(READ ${_src} _old)
    endif()
    if(NOT _old STREQUAL _text)
      file(WRITE ${_src} "${_text}")
    endif()
    if(_type STREQUAL "EXECUTABLE")
      add_executable(${host} ${_src})
    else()
      add_library(${host} STATIC ${_src})
    endif()
    target_link_libraries(${host} PRIVATE ${ARGN})
    target_precompile_headers(${host} PRIVATE ${${headers}})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A target whose flags differ from the host's in a way that matters (a
    # library's -pthread, say) compiles the headers itself, with a warning.
    target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
  endif()
endfunction()

function(_orvalis_qt_pch target host)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  _orvalis_pch(${target} ${host} ORVALIS_PCH_QT ${ARGN})
endfunction()

# In the clang builds the libraries found in a module's folder (pkg-config's,
# CURL, Eigen, Qt) are made visible to the whole tree once the folder ends,
# so that _orvalis_libraries_pch can see the flags they bring.
function(_orvalis_share_imported)
  get_property(_imported DIRECTORY PROPERTY IMPORTED_TARGETS)
  foreach(_target ${_imported})
    get_target_property(_global ${_target} IMPORTED_GLOBAL)
    if(NOT _global)
      set_property(TARGET ${_target} PROPERTY IMPORTED_GLOBAL TRUE)
    endif()
  endforeach()
endfunction()
macro(_orvalis_share_imported_at_end)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
    cmake_language(DEFER CALL _orvalis_share_imported)
  endif()
endmacro()

# The files of a library or test program are compiled several to a unit
# (ORVALIS_UNITY_BUILD): most of a file's compile is reading the headers,
# which a unit reads once. scripts/unity-alone.py names the files that stay
# units of their own (a macro, a namespace opened at file scope, or names of
# their own that another file of the target or a header they include also
# uses), so that no file sees what another declares for itself alone. The
# targets are noted as they are defined and read in one run of the script
# once the tree is configured. Every file the script reads (the targets'
# files and the project headers they include) is an input of the
# configuration: a helper added to a file, or a header that starts to name
# it, configures the tree again before anything is compiled, so the list
# never lags behind the files. A build without units (the ThreadSanitizer
# build's) compiles each file alone, the libraries' files without
# precompiled headers (see _orvalis_libraries_pch), and so checks that each
# includes what it uses.
function(_orvalis_unity target sources)
  list(LENGTH sources _count)
  if(ORVALIS_UNITY_BUILD AND _count GREATER 1)
    set_property(GLOBAL APPEND PROPERTY ORVALIS_UNITY_TARGETS ${target})
    set_property(GLOBAL PROPERTY ORVALIS_UNITY_SOURCES_${target} ${sources})
  endif()
endfunction()

function(_orvalis_unity_apply)
  get_property(_targets GLOBAL PROPERTY ORVALIS_UNITY_TARGETS)
  if(NOT _targets)
    return()
  endif()
  set(_arguments "")
  foreach(_target ${_targets})
    get_property(_sources GLOBAL PROPERTY ORVALIS_UNITY_SOURCES_${_target})
    list(APPEND _arguments -- ${_sources})
  endforeach()
  set(_headers_file ${PROJECT_BINARY_DIR}/unity-alone-headers.txt)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/unity-alone.py
                          --headers ${_headers_file} ${_arguments}
    OUTPUT_VARIABLE _alone RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "scripts/unity-alone.py failed")
  endif()
  file(STRINGS ${_headers_file} _headers)
  list(REMOVE_ITEM _arguments --)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/scripts/unity-alone.py ${_arguments} ${_headers})
  string(REPLACE "\n" ";" _alone "${_alone}")
  list(FILTER _alone EXCLUDE REGEX "^$")
  foreach(_target ${_targets})
    set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    get_property(_sources GLOBAL PROPERTY ORVALIS_UNITY_SOURCES_${_target})
    get_target_property(_dir ${_target} SOURCE_DIR)
    foreach(_source ${_sources})
      if(_source IN_LIST _alone)
        set_source_files_properties(${_source} DIRECTORY ${_dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

function(orvalis_core_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  _orvalis_share_imported_at_end()
  _orvalis_sources(_src)
  add_library(${name} STATIC ${_src})
  _orvalis_unity(${name} "${_src}")
  target_include_directories(${name} PUBLIC ${ORVALIS_SOURCE_ROOT})
  if(NOT name STREQUAL "base")
    target_link_libraries(${name} PUBLIC base)
  endif()
  if(M_DEPS)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  endif()
  if(NOT name STREQUAL "base")
    set_property(GLOBAL APPEND PROPERTY ORVALIS_CORE_MODULES ${name})
  endif()
endfunction()

function(orvalis_qt_module name)
  cmake_parse_arguments(M "FORMS" "" "DEPS" ${ARGN})
  _orvalis_share_imported_at_end()
  _orvalis_sources(_src)
  add_library(${name} STATIC ${_src})
  _orvalis_unity(${name} "${_src}")
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC ${ORVALIS_SOURCE_ROOT})
  target_link_libraries(${name} PUBLIC base ${M_DEPS})
  if(M_FORMS)
    set_property(GLOBAL APPEND PROPERTY ORVALIS_FORMS_MODULES ${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVALIS_QT_MODULES ${name})
endfunction()

# The Qt modules that use Qt Widgets share its precompiled headers; the
# others (QtGui only) have too few files to gain from them. Runs once every
# target is defined, when their links can be followed. A build without units
# gives them none: there each file must include what it uses.
function(_orvalis_qt_modules_pch)
  if(NOT ORVALIS_UNITY_BUILD)
    return()
  endif()
  get_property(_modules GLOBAL PROPERTY ORVALIS_QT_MODULES)
  foreach(_module ${_modules})
    _orvalis_widgets_path(_widgets ${_module})
    if(_widgets)
      _orvalis_qt_pch(${_module} orvalis_pch_widgets Qt6::Widgets)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _orvalis_qt_modules_pch)
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _orvalis_unity_apply)

# Sets `out` to the imported libraries that `target` compiles with, followed
# through every link, that bring compile flags (definitions, options,
# position-independent code, language features): a header precompiled for
# the target must see the same. Sets `out` to "-" when something else could
# change its flags (a generator expression, one of our libraries with
# compile options for its users).
function(_orvalis_flag_libs out target)
  get_target_property(_pending ${target} LINK_LIBRARIES)
  if(NOT _pending)
    set(_pending "")
  endif()
  set(_seen "")
  set(_found "")
  while(_pending)
    list(POP_FRONT _pending _lib)
    # A library linked privately by one we link brings us no flags.
    if(_lib MATCHES "^\\$<LINK_ONLY:")
      continue()
    endif()
    # Qt names optional libraries so.
    string(REGEX REPLACE "^\\$<TARGET_NAME_IF_EXISTS:(.*)>$" "\\1" _lib "${_lib}")
    if(_lib MATCHES "\\$<")
      set(${out} "-" PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET "${_lib}" OR _lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_lib})
    get_target_property(_imported ${_lib} IMPORTED)
    set(_flags "")
    foreach(_property INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS
                      INTERFACE_POSITION_INDEPENDENT_CODE INTERFACE_COMPILE_FEATURES)
      get_target_property(_value ${_lib} ${_property})
      if(_value)
        set(_flags TRUE)
      endif()
    endforeach()
    if(_flags AND _imported)
      list(APPEND _found ${_lib})
    elseif(NOT _imported)
      get_target_property(_options ${_lib} INTERFACE_COMPILE_OPTIONS)
      if(_options)
        set(${out} "-" PARENT_SCOPE)
        return()
      endif()
    endif()
    get_target_property(_more ${_lib} INTERFACE_LINK_LIBRARIES)
    if(_more)
      list(APPEND _pending ${_more})
    endif()
  endwhile()
  list(SORT _found)
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# Every static library of the tree (ours: not imported, not a header host)
# that loads no precompiled headers yet, in the given folder and below.
function(_orvalis_libraries_without_pch out dir)
  set(_result "")
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target ${_targets})
    get_target_property(_type ${_target} TYPE)
    get_target_property(_headers ${_target} PRECOMPILE_HEADERS)
    get_target_property(_reuse ${_target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(_type STREQUAL "STATIC_LIBRARY" AND NOT _headers AND NOT _reuse AND NOT _target MATCHES "^orvalis_pch_")
      list(APPEND _result ${_target})
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_subdir ${_subdirs})
    _orvalis_libraries_without_pch(_more ${_subdir})
    list(APPEND _result ${_more})
  endforeach()
  set(${out} "${_result}" PARENT_SCOPE)
endfunction()

# In the clang builds (sanitizers, threads) every such library loads the
# standard headers precompiled: one host per set of flags (the folder's
# compile options, the flag-bringing libraries linked). Such a file takes
# about 40% less CPU (30 of them in the thread-sanitizer build, one core:
# 113 s without, 68 s with). The g++ build is left as it is; clang checks
# everything a header was made under, so a host of other flags would fail
# the build rather than go unnoticed. A build without units (the
# ThreadSanitizer build's) gives the libraries none, so that a library file
# that does not include a standard header it uses fails there; the test
# programs keep theirs.
function(_orvalis_libraries_pch)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT ORVALIS_UNITY_BUILD)
    return()
  endif()
  _orvalis_libraries_without_pch(_libraries ${PROJECT_SOURCE_DIR})
  set(_signatures "")
  foreach(_library ${_libraries})
    _orvalis_flag_libs(_flag_libs ${_library})
    if(_flag_libs STREQUAL "-")
      continue()
    endif()
    get_target_property(_options ${_library} COMPILE_OPTIONS)
    if(NOT _options)
      set(_options "")
    endif()
    string(REPLACE ";" "," _signature "${_options}|${_flag_libs}")
    list(FIND _signatures "${_signature}" _index)
    if(_index EQUAL -1)
      list(LENGTH _signatures _index)
      list(APPEND _signatures "${_signature}")
    endif()
    set(_host orvalis_pch_libs_${_index})
    set(_new FALSE)
    if(NOT TARGET ${_host})
      set(_new TRUE)
    endif()
    _orvalis_pch(${_library} ${_host} ORVALIS_PCH_LIBS ${_flag_libs})
    if(_new)
      set_property(TARGET ${_host} PROPERTY COMPILE_OPTIONS "${_options}")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _orvalis_libraries_pch)

# Sets `out` to the first way from the libraries to a Qt library, followed
# through every target they link ("study -> document -> Qt6::Gui"), or to ""
# when none of them reaches Qt.
function(_orvalis_qt_path out)
  _orvalis_link_path(_path "^(Qt6?|Qt5)::|(^|/)libQt[56]" ${ARGN})
  set(${out} "${_path}" PARENT_SCOPE)
endfunction()

# The same for Qt Widgets.
function(_orvalis_widgets_path out)
  _orvalis_link_path(_path "^Qt6?::Widgets$|(^|/)libQt6?Widgets" ${ARGN})
  set(${out} "${_path}" PARENT_SCOPE)
endfunction()

# The first way from the libraries to a library whose name matches `pattern`.
function(_orvalis_link_path out pattern)
  set(_pending ${ARGN})
  set(_seen "")
  while(_pending)
    list(POP_FRONT _pending _lib)
    # A link item reached through a target carries the way to it: "way|item".
    string(FIND "${_lib}" "|" _bar REVERSE)
    if(_bar EQUAL -1)
      set(_way "")
    else()
      string(SUBSTRING "${_lib}" 0 ${_bar} _way)
      math(EXPR _bar "${_bar} + 1")
      string(SUBSTRING "${_lib}" ${_bar} -1 _lib)
    endif()
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _lib "${_lib}")
    if(_lib MATCHES "${pattern}")
      set(${out} "${_way}${_lib}" PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET "${_lib}" OR _lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_lib})
    foreach(_property INTERFACE_LINK_LIBRARIES LINK_LIBRARIES)
      get_target_property(_more ${_lib} ${_property})
      if(_more)
        foreach(_item IN LISTS _more)
          list(APPEND _pending "${_way}${_lib} -> |${_item}")
        endforeach()
      endif()
    endforeach()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Sets `out` to TRUE when one of the libraries, or a library they link
# (followed through every target), is a Qt library.
function(_orvalis_links_qt out)
  _orvalis_qt_path(_path ${ARGN})
  if(_path)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Core modules are plain C++: configuration stops when one of them links a Qt
# library, directly or through anything it links. Runs once every target of
# the project is defined (at the end of the top folder).
function(_orvalis_check_core_modules)
  get_property(_core GLOBAL PROPERTY ORVALIS_CORE_MODULES)
  set(_faults "")
  foreach(_module base ${_core})
    if(TARGET ${_module})
      _orvalis_qt_path(_path ${_module})
      if(_path)
        string(APPEND _faults "\n  core module ${_module} links Qt: ${_path}")
      endif()
    endif()
  endforeach()
  if(_faults)
    message(FATAL_ERROR "A core module links Qt; core modules are plain C++ "
                        "(Qt code belongs in a document or forms module):${_faults}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _orvalis_check_core_modules)

# The fixture and program folders are absolute paths of this checkout. Only
# the test files that use them (themselves or through a test header) are
# compiled with them, so that the compiler cache serves every other test file
# to a clean clone in another folder.
function(_orvalis_test_paths target sources)
  get_property(_users GLOBAL PROPERTY ORVALIS_TEST_PATH_USERS)
  get_property(_known GLOBAL PROPERTY ORVALIS_TEST_PATH_USERS_KNOWN)
  if(NOT _known)
    set(_users "ORVALIS_FIXTURES" "ORVALIS_SHARE_DIR")
    file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*.h)
    foreach(_h ${_headers})
      file(STRINGS ${_h} _uses REGEX "ORVALIS_(FIXTURES|SHARE_DIR)")
      if(_uses)
        get_filename_component(_n ${_h} NAME)
        list(APPEND _users "${_n}")
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY ORVALIS_TEST_PATH_USERS ${_users})
    set_property(GLOBAL PROPERTY ORVALIS_TEST_PATH_USERS_KNOWN TRUE)
  endif()
  list(JOIN _users "|" _pattern)
  string(REPLACE "." "\\." _pattern "${_pattern}")
  # A test file that starts using them makes the build configure again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
  foreach(_s ${sources})
    file(STRINGS ${_s} _uses REGEX "${_pattern}")
    if(_uses)
      set_property(SOURCE ${_s} APPEND PROPERTY COMPILE_DEFINITIONS
        ORVALIS_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
        ORVALIS_SHARE_DIR="${PROJECT_BINARY_DIR}/share/orvalis")
    endif()
  endforeach()
endfunction()

# A test executable from every *.cpp of the calling folder, run by ctest.
# A folder that links no Qt library is a core test: its tests carry the
# ctest label "core" and its executable is part of the `core_tests` target,
# which the sanitizer build runs. With ORVALIS_CORE_TESTS off (the main
# build that `make test` makes, whose core half is the sanitizer build's run)
# core test programs are left out of the build and of ctest. ONE_PROCESS runs
# all the folder's cases in one process (one ctest test), for cases that share
# a costly set-up such as a server started once per suite; by default each
# case is a ctest test of its own.
# ORVALIS_TEST_PROGRAMS_WHOLE runs every test program's cases in one process,
# for builds where starting and ending a program costs much (the sanitizer
# build: a tenth of a second for each of some 1,700 cases).
# THREADS marks a program that starts threads (or whose code under test
# does): in the ThreadSanitizer build (ORVALIS_TSAN) it is part of the
# `thread_tests` target, runs its cases in one process and carries the ctest
# label "threads", which scripts/tsan-run.py runs; TSAN_SKIP names the cases
# (GoogleTest patterns) left out there. Configuration stops when a folder
# whose own files start a thread does not say THREADS.
function(orvalis_test_folder name)
  cmake_parse_arguments(T "ONE_PROCESS;THREADS" "" "LIBS;TSAN_SKIP" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  if(NOT T_THREADS)
    foreach(_s ${_src})
      file(STRINGS ${_s} _starts REGEX "std::(j?thread|async)([^_A-Za-z0-9:]|$)|QThread::create|QtConcurrent::")
      if(_starts)
        file(RELATIVE_PATH _where ${PROJECT_SOURCE_DIR} ${_s})
        message(FATAL_ERROR "Test program ${name} starts a thread (${_where}) but its folder does not say "
                            "THREADS: orvalis_test_folder(${name} THREADS ...) puts it in the ThreadSanitizer run.")
      endif()
    endforeach()
  endif()
  _orvalis_links_qt(_qt ${T_LIBS})
  # A core test left to the sanitizer build stays defined (the folder may add
  # to it) but is neither built with the rest nor run by ctest.
  set(_left_out "")
  if(NOT _qt AND NOT ORVALIS_CORE_TESTS)
    set(_left_out EXCLUDE_FROM_ALL)
  endif()
  add_executable(${name} ${_left_out} ${_src})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  _orvalis_test_paths(${name} "${_src}")
  if(_left_out)
    return()
  endif()
  _orvalis_unity(${name} "${_src}")
  # A unit includes its test files, so g++ takes a fixture in a file's unnamed
  # namespace for one declared in a header and warns that the test classes
  # derived from it have a base of internal linkage; inside the one unit
  # that base is as private to the file as it was written to be.
  if(ORVALIS_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # A test that hangs is stopped (and fails) after ten minutes.
  set(_properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
  _orvalis_widgets_path(_widgets ${T_LIBS})
  # Programs that link Qt are position-independent (Qt asks for it); their
  # headers are made under the same flags.
  # GoogleTest's headers are precompiled only under clang: g++ compiles a
  # core test file about a second slower with them than without (measured
  # on ten files at -O0), clang about two seconds faster.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(_window_test_headers ORVALIS_PCH_WIDGET_TESTS)
  else()
    set(_window_test_headers ORVALIS_PCH_QT)
  endif()
  if(_widgets)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    _orvalis_pch(${name} orvalis_pch_widget_tests ${_window_test_headers} GTest::gtest GTest::gmock Qt6::Widgets)
  elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # g++: no precompiled headers for the other test programs.
  elseif(_qt)
    find_package(Qt6 REQUIRED COMPONENTS Core)
    _orvalis_pch(${name} orvalis_pch_qt_tests ORVALIS_PCH_TESTS GTest::gtest GTest::gmock Qt6::Core)
  else()
    _orvalis_pch(${name} orvalis_pch_tests ORVALIS_PCH_TESTS GTest::gtest GTest::gmock)
  endif()
  if(NOT _qt)
    list(APPEND _properties LABELS core)
    set_property(GLOBAL APPEND PROPERTY ORVALIS_CORE_TESTS ${name})
  endif()
  set(_threads FALSE)
  if(T_THREADS AND ORVALIS_TSAN)
    set(_threads TRUE)
    set_property(GLOBAL APPEND PROPERTY ORVALIS_THREAD_TESTS ${name})
  endif()
  if(T_ONE_PROCESS OR ORVALIS_TEST_PROGRAMS_WHOLE OR _threads)
    add_test(NAME ${name} COMMAND ${name})
    # With no timings from an earlier run, ctest starts the tests with the
    # highest cost first: the programs that start servers for their cases
    # (ONE_PROCESS, the longest), then those with the most case files, so
    # that a long one does not run alone at the end.
    list(LENGTH _src _cost)
    if(T_ONE_PROCESS)
      math(EXPR _cost "${_cost} + 100")
    endif()
    # A whole program holds many cases, a few of them minutes long under the
    # sanitizers on a busy machine: only a hang stops it.
    set_tests_properties(${name} PROPERTIES ${_properties} COST ${_cost} TIMEOUT 2400)
    if(_threads)
      set_property(TEST ${name} APPEND PROPERTY LABELS threads)
      if(T_TSAN_SKIP)
        list(JOIN T_TSAN_SKIP ":" _skip)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${_skip}")
      endif()
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${_properties})
  endif()
endfunction()
