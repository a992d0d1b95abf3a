# Helpers shared by every module, test and benchmark.

# Every library, test and the program see the same Qt modules, so they are compiled with the
# same Qt defines and can all use one precompiled header: GCC refuses a precompiled header made
# under other defines, and QtSql and QtTest headers look at QT_WIDGETS_LIB, QT_GUI_LIB and
# QT_NETWORK_LIB. QtTest's defines and headers come without linking it, so the program does
# not depend on the test library.
#
# QtTest also defines QT_TESTCASE_BUILDDIR as the build folder's absolute path, for
# QFINDTESTDATA, which nothing here uses; with it every object would differ between checkouts
# and miss the shared compiler cache.
get_target_property(KELVORA_QTTEST_DEFINES Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER KELVORA_QTTEST_DEFINES EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR")
set_property(TARGET Qt5::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS ${KELVORA_QTTEST_DEFINES})
add_library(kelvora_qt INTERFACE)
target_link_libraries(kelvora_qt INTERFACE Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Sql Qt5::Network)
target_compile_definitions(kelvora_qt INTERFACE
  $<TARGET_PROPERTY:Qt5::Test,INTERFACE_COMPILE_DEFINITIONS>)
target_include_directories(kelvora_qt INTERFACE
  $<TARGET_PROPERTY:Qt5::Test,INTERFACE_INCLUDE_DIRECTORIES>)

# The one precompiled header, built once in a target of its own and reused by every target
# through kelvora_use_pch(). A target compiled with other defines or options cannot use it: the
# compiler warns "not used because ..." (-Winvalid-pch) and parses the headers each time.
add_library(kelvora_pch OBJECT ${PROJECT_SOURCE_DIR}/src/pch.cpp)
target_link_libraries(kelvora_pch PRIVATE kelvora_qt)
set_target_properties(kelvora_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_precompile_headers(kelvora_pch PRIVATE ${PROJECT_SOURCE_DIR}/src/pch.h)

# kelvora_use_pch(<target>): compile <target> with the shared precompiled header.
function(kelvora_use_pch target)
  target_link_libraries(${target} PRIVATE kelvora_qt)
  target_precompile_headers(${target} REUSE_FROM kelvora_pch)
endfunction()

# kelvora_batch_sources(<target>): with KELVORA_UNITY_BUILD, compile <target>'s sources in
# batches of 16, one translation unit per batch; file-local names must then differ within it.
# The moc output of the target's headers, which AUTOMOC would compile on its own (loading the
# precompiled header and every header of the library once more), joins a batch through a
# source that includes it.
function(kelvora_batch_sources target)
  if(KELVORA_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    set(mocs_compilation ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp)
    set(mocs_in_batch ${CMAKE_CURRENT_BINARY_DIR}/${target}_mocs_in_batch.cpp)
    file(CONFIGURE OUTPUT ${mocs_in_batch} CONTENT "#include \"${mocs_compilation}\"\n")
    target_sources(${target} PRIVATE ${mocs_in_batch})
    set_source_files_properties(${mocs_compilation} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
endfunction()

# kelvora_module(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per module; the folder above src/ is the include root, so code
# includes "core/object.h", "db/baza.h" and so on.
function(kelvora_module name)
  cmake_parse_arguments(M "" "PCH" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(M_PCH)
    message(AUTHOR_WARNING "kelvora_module(${name}): PCH ${M_PCH} is ignored, "
                           "every module shares src/pch.h")
  endif()
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC kelvora_qt ${M_PUBLIC_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  kelvora_use_pch(${name})
  kelvora_batch_sources(${name})
endfunction()

# kelvora_headers_need_moc(<result> <sources>...): whether AUTOMOC compiles moc output of a
# header for these sources: a header among them, or one beside a source of the same name,
# that declares a QObject, gadget or namespace with meta data.
function(kelvora_headers_need_moc result)
  set(headers)
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE)
    if(path MATCHES "\\.(h|hpp)$")
      list(APPEND headers ${path})
    elseif(path MATCHES "\\.cpp$")
      string(REGEX REPLACE "\\.cpp$" ".h" sibling ${path})
      if(EXISTS ${sibling})
        list(APPEND headers ${sibling})
      endif()
    endif()
  endforeach()
  foreach(header ${headers})
    file(STRINGS ${header} meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(meta)
      set(${result} ON PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} OFF PARENT_SCOPE)
endfunction()

# kelvora_compile_header_mocs_only(<target> <sources>...): a test's or benchmark's moc output
# is included by its own source, so the file AUTOMOC compiles on its own is empty unless a
# header of the target declares a QObject: then it is compiled (with the precompiled header,
# as parsing the Qt headers the moc output of a fixture needs costs three times as much);
# else it is not compiled at all (an empty file still cost about half a second a test to
# compile and link).
function(kelvora_compile_header_mocs_only target)
  kelvora_headers_need_moc(headers_need_moc ${ARGN})
  if(NOT headers_need_moc)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                PROPERTIES HEADER_FILE_ONLY ON)
  endif()
endfunction()

# kelvora_test(<name> SOURCES ... LIBS ... [LABEL module] [TIMEOUT seconds])
# A QtTest executable registered with CTest; runs offscreen with a time-out, so a hung
# dialog or a lost device answer fails the test instead of the whole run.
function(kelvora_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kelvora_testsupport Qt5::Test)
  kelvora_use_pch(${name})
  kelvora_compile_header_mocs_only(${name} ${T_SOURCES})
  # On CI the test code itself is optimised for debugging, which compiles in about two thirds
  # of the time; the libraries under test stay as the program is built.
  if(KELVORA_CI_BUILD)
    target_compile_options(${name} PRIVATE -Og)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  # A test's time-out follows how long it runs, so it is also its cost: ctest starts the costly
  # tests first, and a long one started last no longer keeps a parallel run waiting at its end.
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    COST ${T_TIMEOUT}
    LABELS "${T_LABEL}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=true;LC_ALL=C.UTF-8")
endfunction()
