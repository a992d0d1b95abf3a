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

# kelvora_unity_batches(<target> <size>): compile <target>'s sources in batches of <size>, one
# translation unit per batch; file-local names must then differ within it. The moc output of
# the target's headers, which AUTOMOC would compile on its own (loading the precompiled header
# and every header of the library once more), joins a batch through a source that includes it.
function(kelvora_unity_batches target size)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
  set(mocs_compilation ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp)
  set(mocs_in_batch ${CMAKE_CURRENT_BINARY_DIR}/${target}_mocs_in_batch.cpp)
  file(CONFIGURE OUTPUT ${mocs_in_batch} CONTENT "#include \"${mocs_compilation}\"\n")
  target_sources(${target} PRIVATE ${mocs_in_batch})
  set_source_files_properties(${mocs_compilation} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# kelvora_batch_sources(<target>): with KELVORA_UNITY_BUILD, a library's sources in batches of 16.
function(kelvora_batch_sources target)
  if(KELVORA_UNITY_BUILD)
    kelvora_unity_batches(${target} 16)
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

# On CI the tests of one folder are built as one executable, their sources compiled in
# batches like a library's: each test source otherwise loads the precompiled header, is moc'ed
# and linked on its own, which cost more than compiling the test itself. CTest still runs each
# test as before, under its own name, label and time-out, in a process of its own: the grouped
# executable's first argument names the test (tests/support/grouped).
option(KELVORA_GROUP_TESTS "Build the tests of one folder as one executable (for builds from scratch)"
       ${KELVORA_UNITY_BUILD})

# kelvora_test_group(<target>): the grouped test executable of the current folder.
function(kelvora_test_group target)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/tests/support/grouped/groupedtestmain.cpp)
  target_link_libraries(${target} PRIVATE kelvora_testsupport Qt5::Test)
  kelvora_use_pch(${target})
  kelvora_unity_batches(${target} 8)
  # Each test source is compiled after this header, which turns its QTEST_MAIN into a
  # registration under the source's name.
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD_CODE_BEFORE_INCLUDE "#include \"grouped/groupedtest.h\"")
endfunction()

# kelvora_test(<name> SOURCES ... LIBS ... [LABEL module] [TIMEOUT seconds]
#              [DEFINES ...] [INCLUDES ...] [DEPENDS targets...])
# A QtTest executable registered with CTest; runs offscreen with a time-out, so a hung
# dialog or a lost device answer fails the test instead of the whole run. DEFINES, INCLUDES
# and DEPENDS are the test's own compile definitions, include folders and the targets it runs;
# with KELVORA_GROUP_TESTS they apply to its folder's executable. Every test links the test
# helpers of the lower layers (kelvora_testsupport, which brings the database layer); LIBS
# names the rest, the layers under test and the helpers of the upper layers
# (kelvora_testsupport_fiscal, kelvora_testsupport_installer), so that a test builds and links
# nothing above what it uses.
function(kelvora_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;DEFINES;INCLUDES;DEPENDS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(grouped OFF)
  if(KELVORA_GROUP_TESTS)
    # Tests share an executable only when it links exactly what each linked alone (a linked
    # library can bring resources and registrations the test would not otherwise see); a test
    # with resources of its own stays alone, as two tests' resources may share paths.
    set(grouped ON)
    foreach(source ${T_SOURCES})
      if(source MATCHES "\\.qrc$")
        set(grouped OFF)
      endif()
    endforeach()
  endif()
  if(grouped)
    set(libs ${T_LIBS})
    list(SORT libs)
    string(SHA1 key "${CMAKE_CURRENT_SOURCE_DIR};${libs}")
    get_property(target GLOBAL PROPERTY kelvora_test_group_${key})
    if(NOT target)
      file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
      string(REGEX REPLACE "^tst_" "" first ${name})
      string(MAKE_C_IDENTIFIER "tests_${folder}_${first}" target)
      set_property(GLOBAL PROPERTY kelvora_test_group_${key} ${target})
      kelvora_test_group(${target})
    endif()
    target_sources(${target} PRIVATE ${T_SOURCES})
    # The grouped executable knows each test by the name of the source holding its main.
    set(test_main)
    foreach(source ${T_SOURCES})
      if(source MATCHES "\\.cpp$")
        file(STRINGS ${source} mains REGEX "^QTEST_(GUILESS_|APPLESS_)?MAIN")
        if(mains)
          get_filename_component(test_main ${source} NAME_WE)
        endif()
      endif()
    endforeach()
    if(NOT test_main)
      message(FATAL_ERROR "kelvora_test(${name}): no source with QTEST_MAIN")
    endif()
    set(command ${target} ${test_main})
  else()
    set(target ${name})
    add_executable(${target} ${T_SOURCES})
    target_link_libraries(${target} PRIVATE kelvora_testsupport Qt5::Test)
    kelvora_use_pch(${target})
    kelvora_compile_header_mocs_only(${target} ${T_SOURCES})
    set(command ${target})
  endif()
  target_link_libraries(${target} PRIVATE ${T_LIBS})
  if(T_DEFINES)
    target_compile_definitions(${target} PRIVATE ${T_DEFINES})
  endif()
  if(T_INCLUDES)
    target_include_directories(${target} PRIVATE ${T_INCLUDES})
  endif()
  if(T_DEPENDS)
    add_dependencies(${target} ${T_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${command})
  # A test's time-out follows how long it runs, so it is also its cost: ctest starts the costly
  # tests first, and a long one started last no longer keeps a parallel run waiting at its end.
  # Every test runs in a zone with an offset and daylight saving (the installations' own),
  # so that a date written in UTC and read back as local time, or the other way round, fails
  # a test instead of passing on a machine kept in UTC.
  set(environment QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=*.debug=true LC_ALL=C.UTF-8
      TZ=Europe/Podgorica KELVORA_TEST_TIMEOUT=${T_TIMEOUT} ${KELVORA_SANITIZER_ENV})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    COST ${T_TIMEOUT}
    LABELS "${T_LABEL}"
    ENVIRONMENT "${environment}")
endfunction()
