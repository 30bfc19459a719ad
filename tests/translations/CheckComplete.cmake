# cmake -DLUPDATE=<lupdate> -DSOURCE_DIR=<source tree> -DWORK=<scratch folder> -P CheckComplete.cmake
# Every text of the code and the forms has its translation in every shipped language, and the .ts
# files hold no text the program no longer has: lupdate, run on copies, changes nothing.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(GLOB shipped "${SOURCE_DIR}/translations/scrivolux_*.ts")
set(copies "")
foreach(ts ${shipped})
  get_filename_component(name "${ts}" NAME)
  configure_file("${ts}" "${WORK}/${name}" COPYONLY)
  list(APPEND copies "${WORK}/${name}")
endforeach()
execute_process(
  COMMAND ${LUPDATE} -silent -no-obsolete -locations none ${SOURCE_DIR}/app ${SOURCE_DIR}/platform
          ${SOURCE_DIR}/settings -ts ${copies}
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${result})")
endif()
set(failed FALSE)
foreach(ts ${shipped})
  get_filename_component(name "${ts}" NAME)
  file(READ "${WORK}/${name}" updated)
  file(READ "${ts}" kept)
  if(NOT updated STREQUAL kept)
    set(failed TRUE)
    string(REGEX MATCHALL "<source>[^<]*</source>\n[ ]*<translation type=\"unfinished\">" new
           "${updated}")
    message(SEND_ERROR "${name} is not up to date: build the target translations_update and "
                       "translate what it marks unfinished:\n${new}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
