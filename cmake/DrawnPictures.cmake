# The program's SVG pictures drawn into PNGs at build time, for a build without SVG support
# (Windows). Each picture becomes a folder of "<width>x<height>.png" files under the same
# resource path (":/icons/close/16x16.png" for ":/icons/close.svg"), which widgets/pictures.cpp
# reads. Drawn with rsvg-convert on the build host.

# The sizes, in device-independent pixels, at which the program shows an icon: 16 in menus, lists
# and small buttons, 24 the settings' Save, 32 the feedback's pictures and the about box's icon,
# 60 the update notice's picture, 64 the tool bar.
set(TW_ICON_SIZES 16 24 32 60 64)
# The window icon also stands in the task switcher, large: in pixels, whatever the ratio.
set(TW_WINDOW_ICON_PIXELS 256)
# The about box's logo and hidden picture at the size of their labels (gui/about/aboutbox.cpp),
# and its Info button's arrow.
set(TW_ABOUT_PICTURE_SIZES logo:344x105 cat:320x214 arrow:16x16)
# Screen pixel ratios, in percent, drawn for; others scale the nearest larger drawing down.
set(TW_PICTURE_RATIOS 100 150 200)

# Appends to out_var the "<w>x<h>" pixel sizes for a size "<w>x<h>" at every ratio.
function(tw_pixel_sizes out_var size)
    string(REPLACE "x" ";" dimensions ${size})
    list(GET dimensions 0 width)
    list(GET dimensions 1 height)
    set(sizes ${${out_var}})
    foreach(ratio IN LISTS TW_PICTURE_RATIOS)
        math(EXPR w "(${width} * ${ratio} + 50) / 100")
        math(EXPR h "(${height} * ${ratio} + 50) / 100")
        list(APPEND sizes ${w}x${h})
    endforeach()
    list(REMOVE_DUPLICATES sizes)
    set(${out_var} ${sizes} PARENT_SCOPE)
endfunction()

# Draws every picture of resources/ and writes a resource file listing the drawings, named
# resources.qrc like the one it stands for; out_var receives its path.
function(tw_drawn_pictures out_var)
    find_program(TW_RSVG_CONVERT rsvg-convert REQUIRED)
    set(source_root ${PROJECT_SOURCE_DIR}/resources)
    set(out_root ${CMAKE_CURRENT_BINARY_DIR}/drawn-pictures)

    set(icon_sizes "")
    foreach(size IN LISTS TW_ICON_SIZES)
        tw_pixel_sizes(icon_sizes ${size}x${size})
    endforeach()

    # Pairs of "<picture path>|<sizes separated by commas>".
    set(pictures "")
    file(GLOB icons RELATIVE ${source_root} ${source_root}/icons/*.svg
        ${source_root}/icons/dark/*.svg)
    foreach(icon IN LISTS icons)
        set(sizes ${icon_sizes})
        if(icon STREQUAL "icons/tonewright.svg")
            foreach(size IN LISTS TW_WINDOW_ICON_PIXELS)
                list(APPEND sizes ${size}x${size})
            endforeach()
        endif()
        list(JOIN sizes "," joined)
        list(APPEND pictures "${icon}|${joined}")
    endforeach()
    foreach(entry IN LISTS TW_ABOUT_PICTURE_SIZES)
        string(REPLACE ":" ";" parts ${entry})
        list(GET parts 0 name)
        list(GET parts 1 size)
        set(sizes "")
        tw_pixel_sizes(sizes ${size})
        list(JOIN sizes "," joined)
        list(APPEND pictures "about/${name}.svg|${joined}")
    endforeach()

    set(qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n")
    foreach(picture IN LISTS pictures)
        string(REPLACE "|" ";" parts ${picture})
        list(GET parts 0 svg)
        list(GET parts 1 joined)
        string(REPLACE "," ";" sizes ${joined})
        string(REGEX REPLACE "\\.svg$" "" stem ${svg})
        set(outputs "")
        set(commands "")
        foreach(size IN LISTS sizes)
            string(REPLACE "x" ";" dimensions ${size})
            list(GET dimensions 0 w)
            list(GET dimensions 1 h)
            set(png ${out_root}/${stem}/${size}.png)
            list(APPEND outputs ${png})
            list(APPEND commands COMMAND ${TW_RSVG_CONVERT} --width=${w} --height=${h}
                --format=png --output=${png} ${source_root}/${svg})
            string(APPEND qrc "    <file alias=\"${stem}/${size}.png\">${png}</file>\n")
        endforeach()
        add_custom_command(OUTPUT ${outputs}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out_root}/${stem}
            ${commands}
            DEPENDS ${source_root}/${svg}
            COMMENT "Drawing ${svg}"
            VERBATIM)
    endforeach()
    string(APPEND qrc "</qresource>\n</RCC>\n")

    set(qrc_file ${out_root}/resources.qrc)
    file(CONFIGURE OUTPUT ${qrc_file} CONTENT "${qrc}" @ONLY)
    set(${out_var} ${qrc_file} PARENT_SCOPE)
endfunction()
