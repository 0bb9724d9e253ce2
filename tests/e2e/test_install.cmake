# Installs the built tree into a scratch folder as a package would (prefix /usr, DESTDIR)
# and checks what lands there with the desktop's own validators.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DVERSION=...
#         -DDESKTOP_VALIDATE=... -DAPPSTREAMCLI=... -DFFMPEG=... -P test_install.cmake
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR VERSION DESKTOP_VALIDATE APPSTREAMCLI FFMPEG)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "" OR "${${var}}" MATCHES "-NOTFOUND$")
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

set(id com.orvante.Tonewright)
set(root ${WORK_DIR}/destdir)
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root})

set(ENV{DESTDIR} ${root})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

set(prefix ${root}/usr)
set(program ${prefix}/bin/tonewright)
set(desktop ${prefix}/share/applications/${id}.desktop)
set(icon ${prefix}/share/icons/hicolor/scalable/apps/${id}.svg)
set(metainfo ${prefix}/share/metainfo/${id}.metainfo.xml)
set(license ${prefix}/share/doc/tonewright/license.txt)
set(manual ${prefix}/share/man/man1/tonewright.1.gz)
set(completion ${prefix}/share/bash-completion/completions/tonewright)
foreach(file ${program} ${desktop} ${icon} ${metainfo} ${license} ${manual} ${completion})
    if(NOT EXISTS ${file} OR IS_DIRECTORY ${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

# Nothing but the /usr tree: a file outside it would land outside the package's prefix.
file(GLOB top RELATIVE ${root} ${root}/*)
if(NOT top STREQUAL "usr")
    message(FATAL_ERROR "installed outside /usr: ${top}")
endif()

# The program can be run; the icon and the licence are the project's own files.
execute_process(COMMAND test -x ${program} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "not executable: ${program}")
endif()
# The installed copy starts on its own (no build folder in its library path).
execute_process(COMMAND ${program} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE out TIMEOUT 30)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^Tonewright ")
    message(FATAL_ERROR "${program} --version (${rc}):\n${out}")
endif()
foreach(pair "${icon}|${SOURCE_DIR}/resources/icons/tonewright.svg"
             "${license}|${SOURCE_DIR}/resources/license.txt"
             "${completion}|${SOURCE_DIR}/resources/tonewright.bash-completion")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 installed)
    list(GET pair 1 original)
    file(SHA256 ${installed} a)
    file(SHA256 ${original} b)
    if(NOT a STREQUAL b)
        message(FATAL_ERROR "${installed} differs from ${original}")
    endif()
endforeach()

# The manual page is the project's, compressed, and man reads it without a warning.
execute_process(COMMAND gzip -dc ${manual} OUTPUT_VARIABLE page RESULT_VARIABLE rc)
file(READ ${SOURCE_DIR}/docs/tonewright.1 original)
if(NOT rc EQUAL 0 OR NOT page STREQUAL original)
    message(FATAL_ERROR "${manual} is not ${SOURCE_DIR}/docs/tonewright.1 compressed")
endif()
find_program(MAN man)
if(MAN)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 LC_ALL=C.UTF-8
            ${MAN} --warnings -l ${manual}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "--watch")
        message(FATAL_ERROR "man -l ${manual} (${rc}):\n${err}")
    endif()
endif()

# The entry starts the installed program by name and shows the installed icon.
file(READ ${desktop} entry)
foreach(line "Exec=tonewright %F" "Icon=${id}" "Type=Application" "Terminal=false")
    string(FIND "${entry}" "\n${line}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${desktop} lacks the line ${line}")
    endif()
endforeach()
foreach(type video/mp4 video/x-matroska video/x-msvideo video/mpeg video/quicktime
        video/x-ms-wmv video/x-flv audio/mpeg video/webm audio/x-ms-wma audio/x-wav audio/mp4
        audio/flac)
    if(NOT entry MATCHES "\nMimeType=([^\n]*;)?${type};")
        message(FATAL_ERROR "${desktop} does not open ${type}")
    endif()
endforeach()

# The AppStream data names this entry and releases the version of the version record.
file(READ ${metainfo} meta)
string(FIND "${meta}" "<launchable type=\"desktop-id\">${id}.desktop</launchable>" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${metainfo} does not launch ${id}.desktop")
endif()
string(FIND "${meta}" "<release version=\"${VERSION}\"" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${metainfo} has no release ${VERSION}")
endif()

execute_process(COMMAND ${DESKTOP_VALIDATE} ${desktop}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate ${desktop} (${rc}):\n${out}")
endif()
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${metainfo}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate ${metainfo} (${rc}):\n${out}")
endif()
message(STATUS "installed tree is complete and valid:\n${out}")

# The installed copy converts, and keeps its settings in the user's folder even when it could
# write beside itself (as root it can): an installed program is shared by every user.
set(home ${WORK_DIR}/home)
file(REMOVE_RECURSE ${home})
file(MAKE_DIRECTORY ${home})
set(clip ${WORK_DIR}/clip.mkv)
set(sound ${WORK_DIR}/clip.mp3)
file(REMOVE ${sound})
execute_process(COMMAND ${FFMPEG} -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=1
        -f lavfi -i color=size=64x64:duration=1 -shortest ${clip}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not make ${clip}:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} --unset=XDG_CONFIG_HOME
        QT_QPA_PLATFORM=offscreen ${program} -input ${clip} -output ${sound}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT EXISTS ${sound})
    message(FATAL_ERROR "the installed program did not convert ${clip} (${rc}):\n${out}")
endif()
file(SIZE ${sound} size)
if(size EQUAL 0)
    message(FATAL_ERROR "${sound} is empty")
endif()
if(NOT EXISTS ${home}/.config/ORVANTE/Tonewright/settings.ini)
    message(FATAL_ERROR "the installed program kept no settings in ${home}/.config")
endif()
file(GLOB beside ${prefix}/bin/*)
if(NOT beside STREQUAL program)
    message(FATAL_ERROR "the installed program wrote beside itself: ${beside}")
endif()
