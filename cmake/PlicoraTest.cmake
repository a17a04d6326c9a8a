# plicora_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS office gui] [TIMEOUT seconds])
# Every test runs offscreen with its own HOME, so no test ever touches the
# user's settings, caches or LibreOffice profile.
function(plicora_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        PLICORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        PLICORA_SHARED_FIXTURES="${CMAKE_SOURCE_DIR}/../shared/fixtures"
        PLICORA_PROGRAM_DIR="${PLICORA_PROGRAM_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set(environment
        QT_QPA_PLATFORM=offscreen
        HOME=${CMAKE_BINARY_DIR}/test-home/${name}
        XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/${name}/.config
        XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-home/${name}/.cache)
    if(PLICORA_SANITIZE)
        list(APPEND environment ${PLICORA_SANITIZER_ENVIRONMENT})
        if(TARGET plicora_clone_without_fork_hooks)
            add_dependencies(${name} plicora_clone_without_fork_hooks)
        endif()
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}"
        ENVIRONMENT "${environment}")
    # Tests that drive LibreOffice run one at a time: two offices starting
    # side by side on two cores slow each other past their time limits.
    if("office" IN_LIST T_LABELS)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK office)
    endif()
endfunction()
