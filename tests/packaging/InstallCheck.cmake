# cmake -DBINARY_DIR=<build tree> -DSTAGE=<scratch folder> -DAPP_ID=<desktop id> -P InstallCheck.cmake
# Installs the build tree as a package would (DESTDIR, prefix /usr) and checks that the program
# and its desktop files land where desktops and man look for them.
file(REMOVE_RECURSE "${STAGE}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BINARY_DIR}
          --prefix /usr
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(root "${STAGE}/usr")
foreach(path bin/scrivolux share/applications/${APP_ID}.desktop
        share/metainfo/${APP_ID}.metainfo.xml share/man/man1/scrivolux.1.gz
        share/scrivolux/translations/scrivolux_de.qm share/scrivolux/translations/scrivolux_fr.qm)
  if(NOT EXISTS "${root}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
execute_process(COMMAND test -x "${root}/bin/scrivolux" RESULT_VARIABLE executable)
if(NOT executable EQUAL 0)
  message(FATAL_ERROR "bin/scrivolux is not executable")
endif()

# The installed program finds its translations beside its bin folder: started without a display,
# it says so in the locale's language.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
          --unset=LC_ALL --unset=LC_MESSAGES --unset=LANGUAGE LANG=de_DE.UTF-8
          "${root}/bin/scrivolux"
  RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 2 OR NOT said MATCHES "^scrivolux: das Fenster braucht eine Anzeige")
  message(FATAL_ERROR "the installed program did not speak German (status ${status}):\n${said}")
endif()

# The icons under the program's name and under the desktop id, in every size and as a symbolic
# one. Each PNG must be the size its folder names: width and height are bytes 16..23 of the file.
foreach(name scrivolux ${APP_ID})
  foreach(path scalable/apps/${name}.svg symbolic/apps/${name}-symbolic.svg)
    if(NOT EXISTS "${root}/share/icons/hicolor/${path}")
      message(FATAL_ERROR "not installed: share/icons/hicolor/${path}")
    endif()
  endforeach()
  foreach(size 16 32 48 64 128 256)
    set(png "${root}/share/icons/hicolor/${size}x${size}/apps/${name}.png")
    if(NOT EXISTS "${png}")
      message(FATAL_ERROR "not installed: ${png}")
    endif()
    file(READ "${png}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 32 16 dimensions)
    string(SUBSTRING "${dimensions}" 0 8 w)
    string(SUBSTRING "${dimensions}" 8 8 h)
    math(EXPR w "0x${w}")
    math(EXPR h "0x${h}")
    if(NOT w EQUAL size OR NOT h EQUAL size)
      message(FATAL_ERROR "${png} is ${w} x ${h}, not ${size} x ${size}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${STAGE}")
