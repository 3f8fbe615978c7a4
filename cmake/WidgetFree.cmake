# The core is free of widgets by construction, and three things make that a fact of the build:
# - velorin_require_widget_free: a target named there that links Qt6::Widgets, directly or
#   through any target it links, stops the configuration;
# - the same targets compile with a folder first on their include path whose QtWidgets/ headers
#   stop the compile with an #error, since Qt6::Core's own include folder reaches the real ones
#   (<QtWidgets/QLabel> would build in a library that links only Qt6::Core);
# - velorin_link_whole: a program links every file of the layer it tests, so that a widget used
#   in any of them is an undefined reference there, not only in the files something calls.
# tests/widgetfree/ checks all three on a throw-away project.

# The chain of targets from root to Qt6::Widgets ("a -> b -> Qt6::Widgets"), or empty.
function(velorin_widget_chain result root)
    set(queue ${root})
    set(seen)
    set(via_${root} ${root})
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        if(current STREQUAL "Qt6::Widgets" OR current STREQUAL "Qt::Widgets")
            set(${result} "${via_${current}}" PARENT_SCOPE)
            return()
        endif()
        if(NOT TARGET ${current})
            continue()
        endif()
        set(next)
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            list(APPEND next ${aliased})
        endif()
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(libs ${current} ${property})
            if(libs)
                list(APPEND next ${libs})
            endif()
        endforeach()
        foreach(lib ${next})
            # $<LINK_ONLY:x> and $<LINK_LIBRARY:feature,x> name a target too.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
            string(REGEX REPLACE "^\\$<LINK_LIBRARY:[^,]*,(.*)>$" "\\1" lib "${lib}")
            if(NOT DEFINED via_${lib})
                set(via_${lib} "${via_${current}} -> ${lib}")
            endif()
            list(APPEND queue ${lib})
        endforeach()
    endwhile()
    set(${result} "" PARENT_SCOPE)
endfunction()

# The folder whose QtWidgets/ holds, for each header of the real QtWidgets folder, one of the same
# name that stops the compile. Made at configure time; rewritten only when a name is new.
function(velorin_widget_guard_folder result)
    set(folder "${CMAKE_BINARY_DIR}/widget-free-guard")
    get_property(made GLOBAL PROPERTY VELORIN_WIDGET_GUARD_MADE)
    if(NOT made)
        if(NOT TARGET Qt6::Widgets)
            find_package(Qt6 REQUIRED COMPONENTS Widgets)
        endif()
        get_target_property(dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
        set(widgets)
        foreach(dir ${dirs})
            if(dir MATCHES "/QtWidgets$" AND IS_DIRECTORY "${dir}")
                set(widgets "${dir}")
            endif()
        endforeach()
        if(NOT widgets)
            message(FATAL_ERROR "Qt6::Widgets names no QtWidgets include folder: ${dirs}")
        endif()
        file(GLOB headers LIST_DIRECTORIES false RELATIVE "${widgets}" "${widgets}/*")
        foreach(header ${headers})
            file(CONFIGURE OUTPUT "${folder}/QtWidgets/${header}" CONTENT
                "#error \"<QtWidgets/${header}> in a widget-free target: the core and its tests \
use no widgets (they belong to velorin_widgets and velorin_app)\"\n")
        endforeach()
        set_property(GLOBAL PROPERTY VELORIN_WIDGET_GUARD_MADE TRUE)
    endif()
    set(${result} "${folder}" PARENT_SCOPE)
endfunction()

# Refuses the configuration where a named target reaches Qt6::Widgets, and makes a widget header
# in its own sources stop the compile. The targets are recorded in the global property
# VELORIN_WIDGET_FREE_TARGETS.
function(velorin_require_widget_free)
    velorin_widget_guard_folder(guard)
    foreach(root ${ARGN})
        velorin_widget_chain(chain ${root})
        if(chain)
            message(FATAL_ERROR "${root} must stay free of widgets, but it links "
                "Qt6::Widgets: ${chain}")
        endif()
        get_target_property(type ${root} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            target_include_directories(${root} BEFORE PRIVATE "${guard}")
        endif()
        set_property(GLOBAL APPEND PROPERTY VELORIN_WIDGET_FREE_TARGETS ${root})
    endforeach()
endfunction()

# Links every object file of the static library into the program, not only those it calls, so
# that any file of the library that needs what the program does not link fails the link.
function(velorin_link_whole target library)
    if(CMAKE_VERSION VERSION_LESS 3.24)
        target_link_libraries(${target} PRIVATE "-Wl,--whole-archive" ${library}
            "-Wl,--no-whole-archive")
    else()
        target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
    endif()
endfunction()
