# Helpers shared by every module, test and benchmark.

# kelvora_module(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [PCH header])
# One static library per module; the folder above src/ is the include root, so code
# includes "core/object.h", "db/baza.h" and so on.
function(kelvora_module name)
  cmake_parse_arguments(M "" "PCH" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT M_PCH)
    set(M_PCH pch.h)
  endif()
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${M_PUBLIC_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/${M_PCH})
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
  target_precompile_headers(${name} REUSE_FROM kelvora_testsupport)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABEL}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=true;LC_ALL=C.UTF-8")
endfunction()
