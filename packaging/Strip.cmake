# Run by CPack on the staged files before it packs them: strips the program the way Debian's own
# packages are stripped, the compilers' version notes included.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_SCX_STRIP} --remove-section=.comment --remove-section=.note
                          ${program} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not strip ${program}")
  endif()
endforeach()
