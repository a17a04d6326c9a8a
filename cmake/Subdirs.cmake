# Adds every immediate subfolder that has a CMakeLists.txt, in name order,
# after the ones named first.
function(plicora_add_subdirs)
    foreach(first ${ARGN})
        add_subdirectory(${first})
    endforeach()
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
           AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt
           AND NOT child IN_LIST ARGN)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
