# The LV2 description that JUCE's helper writes gives each scale point the
# parameter's normalised value (0 to 1) while lv2:minimum and lv2:maximum are
# in the parameter's own range. A host that offers the labels then sets the
# wrong choice ("OUTPUT CHANNEL" sends 1, which is "MIC CHANNEL"). After the
# helper has written the bundle's .ttl files, this moves every scale point to
# minimum + value * (maximum - minimum) of its own parameter.
#
# The rewriting is plain CMake so that it runs wherever the plug-in builds.
# CMake's math() knows only 64-bit integers, so numbers are held as an integer
# mantissa and a power of ten and added and multiplied exactly.
#
# Included after juce_add_plugin(): POST_BUILD steps run in the order they are
# added, and JUCE adds the step that writes the .ttl files inside
# juce_add_plugin(), so this one runs after it on every link.

set(VARNOCK_LV2_DESCRIPTION_MARKER
    "# Scale point values are in each parameter's own range (lv2:minimum to lv2:maximum).")

# JUCE's helper also writes every bound and default as a float with six
# significant digits. The widest integer parameters need ten: their top,
# 2147483647, comes out as 2.14748e+09, which a host reads as 2147480000, so it
# never sends the top. Their exact numbers, as "label|minimum|maximum|default",
# replace what the helper wrote; the description test holds every bound and
# default of the bundle against the plug-in's own parameters.
set(VARNOCK_LV2_EXACT_BOUNDS
    "Keyboard Key Code|0|2147483647|0"
    "MIDI Device ID|0|2147483647|0"
    "MIDI Device Name|0|2147483647|0")

# Splits a decimal or scientific number into <prefix>_MANTISSA (an integer,
# with its sign) and <prefix>_EXPONENT, so that value = mantissa * 10^exponent.
function(_varnock_lv2_parse_number text prefix)
    if(NOT text MATCHES "^([+-]?)([0-9]*)(\\.([0-9]*))?([eE]([+-]?[0-9]+))?$"
       OR (CMAKE_MATCH_2 STREQUAL "" AND CMAKE_MATCH_4 STREQUAL ""))
        message(FATAL_ERROR "LV2 description: cannot read the number '${text}'")
    endif()

    set(sign "${CMAKE_MATCH_1}")
    set(digits "${CMAKE_MATCH_2}${CMAKE_MATCH_4}")
    string(LENGTH "${CMAKE_MATCH_4}" fraction_length)
    set(exponent "${CMAKE_MATCH_6}")
    if(exponent STREQUAL "")
        set(exponent 0)
    endif()
    string(REGEX REPLACE "^\\+" "" exponent "${exponent}")
    math(EXPR exponent "${exponent} - ${fraction_length}")

    string(REGEX REPLACE "^0+" "" digits "${digits}")
    if(digits STREQUAL "")
        set(${prefix}_MANTISSA 0 PARENT_SCOPE)
        set(${prefix}_EXPONENT 0 PARENT_SCOPE)
        return()
    endif()

    # Trailing zeros move into the exponent, keeping mantissas short.
    while(digits MATCHES "0$")
        string(REGEX REPLACE "0$" "" digits "${digits}")
        math(EXPR exponent "${exponent} + 1")
    endwhile()

    string(LENGTH "${digits}" length)
    if(length GREATER 17)
        message(FATAL_ERROR "LV2 description: '${text}' has more digits than this arithmetic holds")
    endif()

    if(sign STREQUAL "-")
        set(digits "-${digits}")
    endif()
    set(${prefix}_MANTISSA "${digits}" PARENT_SCOPE)
    set(${prefix}_EXPONENT "${exponent}" PARENT_SCOPE)
endfunction()

function(_varnock_lv2_digit_count mantissa out_var)
    string(REGEX REPLACE "^-" "" digits "${mantissa}")
    string(LENGTH "${digits}" length)
    set(${out_var} ${length} PARENT_SCOPE)
endfunction()

# mantissa * 10^steps, refusing to go past what a 64-bit integer holds.
function(_varnock_lv2_scale_up mantissa steps out_var)
    _varnock_lv2_digit_count("${mantissa}" length)
    math(EXPR total "${length} + ${steps}")
    if(NOT mantissa EQUAL 0 AND total GREATER 18)
        message(FATAL_ERROR "LV2 description: a scale point value needs more digits than this arithmetic holds")
    endif()
    while(steps GREATER 0)
        math(EXPR mantissa "${mantissa} * 10")
        math(EXPR steps "${steps} - 1")
    endwhile()
    set(${out_var} "${mantissa}" PARENT_SCOPE)
endfunction()

# (a_m * 10^a_e) + (b_m * 10^b_e) into <prefix>_MANTISSA and <prefix>_EXPONENT.
function(_varnock_lv2_add a_m a_e b_m b_e prefix)
    if(a_e LESS b_e)
        math(EXPR steps "${b_e} - ${a_e}")
        _varnock_lv2_scale_up("${b_m}" ${steps} b_m)
        set(exponent ${a_e})
    else()
        math(EXPR steps "${a_e} - ${b_e}")
        _varnock_lv2_scale_up("${a_m}" ${steps} a_m)
        set(exponent ${b_e})
    endif()
    math(EXPR mantissa "${a_m} + ${b_m}")
    set(${prefix}_MANTISSA "${mantissa}" PARENT_SCOPE)
    set(${prefix}_EXPONENT "${exponent}" PARENT_SCOPE)
endfunction()

# Power of ten of the leading digit of mantissa * 10^exponent (which is not 0).
function(_varnock_lv2_magnitude mantissa exponent out_var)
    _varnock_lv2_digit_count("${mantissa}" length)
    math(EXPR magnitude "${length} - 1 + ${exponent}")
    set(${out_var} ${magnitude} PARENT_SCOPE)
endfunction()

# Rounds mantissa * 10^exponent to a multiple of 10^quantum (halves away from 0).
function(_varnock_lv2_round mantissa exponent quantum prefix)
    if(exponent LESS quantum)
        math(EXPR steps "${quantum} - ${exponent}")
        _varnock_lv2_digit_count("${mantissa}" length)
        if(steps GREATER length)
            set(mantissa 0)
        else()
            set(divisor 1)
            while(steps GREATER 0)
                math(EXPR divisor "${divisor} * 10")
                math(EXPR steps "${steps} - 1")
            endwhile()
            if(mantissa LESS 0)
                math(EXPR mantissa "-((-(${mantissa}) + ${divisor} / 2) / ${divisor})")
            else()
                math(EXPR mantissa "(${mantissa} + ${divisor} / 2) / ${divisor}")
            endif()
        endif()
        set(exponent ${quantum})
    endif()
    set(${prefix}_MANTISSA "${mantissa}" PARENT_SCOPE)
    set(${prefix}_EXPONENT "${exponent}" PARENT_SCOPE)
endfunction()

# Writes mantissa * 10^exponent as a plain Turtle number ("2", "-0.5", "485").
function(_varnock_lv2_format mantissa exponent out_var)
    if(mantissa EQUAL 0)
        set(${out_var} 0 PARENT_SCOPE)
        return()
    endif()

    set(sign "")
    if(mantissa LESS 0)
        set(sign "-")
        string(REGEX REPLACE "^-" "" mantissa "${mantissa}")
    endif()

    if(exponent GREATER_EQUAL 0)
        set(text "${mantissa}")
        while(exponent GREATER 0)
            string(APPEND text "0")
            math(EXPR exponent "${exponent} - 1")
        endwhile()
    else()
        math(EXPR fraction_length "-(${exponent})")
        string(LENGTH "${mantissa}" length)
        while(length LESS_EQUAL fraction_length)
            string(PREPEND mantissa "0")
            math(EXPR length "${length} + 1")
        endwhile()
        math(EXPR whole_length "${length} - ${fraction_length}")
        string(SUBSTRING "${mantissa}" 0 ${whole_length} whole)
        string(SUBSTRING "${mantissa}" ${whole_length} -1 fraction)
        string(REGEX REPLACE "0+$" "" fraction "${fraction}")
        set(text "${whole}")
        if(NOT fraction STREQUAL "")
            string(APPEND text ".${fraction}")
        endif()
    endif()

    set(${out_var} "${sign}${text}" PARENT_SCOPE)
endfunction()

# Puts the exact bounds and default into the statement of a parameter listed in
# VARNOCK_LV2_EXACT_BOUNDS; any other statement is left as it is.
function(_varnock_lv2_exact_bounds statement out_var)
    foreach(entry IN LISTS VARNOCK_LV2_EXACT_BOUNDS)
        string(REPLACE "|" ";" fields "${entry}")
        list(GET fields 0 label)
        string(FIND "${statement}" "rdfs:label \"${label}\" ;" at)
        if(at EQUAL -1)
            continue()
        endif()

        set(index 1)
        foreach(predicate IN ITEMS minimum maximum default)
            list(GET fields ${index} exact)
            if(NOT statement MATCHES "\n[ \t]*lv2:${predicate}[ \t]+[^ \t\r\n;]+")
                message(FATAL_ERROR "LV2 description: \"${label}\" has no lv2:${predicate}:\n${statement}")
            endif()
            string(REGEX REPLACE "(\n[ \t]*lv2:${predicate}[ \t]+)[^ \t\r\n;]+" "\\1${exact}" statement "${statement}")
            math(EXPR index "${index} + 1")
        endforeach()
    endforeach()

    set(${out_var} "${statement}" PARENT_SCOPE)
endfunction()

# Rewrites the scale points of one parameter statement.
function(_varnock_lv2_rescale_statement statement out_var)
    if(NOT statement MATCHES "lv2:scalePoint"
       OR NOT statement MATCHES "\n[ \t]*lv2:minimum[ \t]+([^ \t\r\n;]+)")
        set(${out_var} "${statement}" PARENT_SCOPE)
        return()
    endif()
    set(minimum_text "${CMAKE_MATCH_1}")

    if(NOT statement MATCHES "\n[ \t]*lv2:maximum[ \t]+([^ \t\r\n;]+)")
        message(FATAL_ERROR "LV2 description: a parameter has lv2:minimum but no lv2:maximum:\n${statement}")
    endif()
    set(maximum_text "${CMAKE_MATCH_1}")

    _varnock_lv2_parse_number("${minimum_text}" minimum)
    _varnock_lv2_parse_number("${maximum_text}" maximum)

    # 0 to 1: the normalised value already is the parameter's own.
    if(minimum_MANTISSA EQUAL 0 AND maximum_MANTISSA EQUAL 1 AND maximum_EXPONENT EQUAL 0)
        set(${out_var} "${statement}" PARENT_SCOPE)
        return()
    endif()

    math(EXPR negative_minimum "-(${minimum_MANTISSA})")
    _varnock_lv2_add("${maximum_MANTISSA}" ${maximum_EXPONENT} "${negative_minimum}" ${minimum_EXPONENT} span)

    # The bounds are written to six significant digits; the values get the
    # same precision, so float noise in the normalised values (1/280 written as
    # 0.00357143) does not show up as 485.0000004.
    set(quantum "")
    foreach(bound IN ITEMS minimum maximum)
        if(NOT ${bound}_MANTISSA EQUAL 0)
            _varnock_lv2_magnitude("${${bound}_MANTISSA}" ${${bound}_EXPONENT} magnitude)
            math(EXPR candidate "${magnitude} - 5")
            if(quantum STREQUAL "" OR candidate GREATER quantum)
                set(quantum ${candidate})
            endif()
        endif()
    endforeach()

    set(result "")
    set(rest "${statement}")
    while(rest MATCHES "(\n[ \t]*rdf:value[ \t]+)([^ \t\r\n;]+)")
        set(lead "${CMAKE_MATCH_1}")
        set(value_text "${CMAKE_MATCH_2}")
        string(FIND "${rest}" "${lead}${value_text}" at)
        string(LENGTH "${lead}${value_text}" matched_length)
        string(SUBSTRING "${rest}" 0 ${at} before)
        math(EXPR after_start "${at} + ${matched_length}")
        string(SUBSTRING "${rest}" ${after_start} -1 rest)

        _varnock_lv2_parse_number("${value_text}" value)
        _varnock_lv2_digit_count("${value_MANTISSA}" value_digits)
        _varnock_lv2_digit_count("${span_MANTISSA}" span_digits)
        math(EXPR product_digits "${value_digits} + ${span_digits}")
        if(product_digits GREATER 18)
            message(FATAL_ERROR "LV2 description: ${value_text} * (${maximum_text} - ${minimum_text}) needs more digits than this arithmetic holds")
        endif()
        math(EXPR product_mantissa "${value_MANTISSA} * ${span_MANTISSA}")
        math(EXPR product_exponent "${value_EXPONENT} + ${span_EXPONENT}")

        _varnock_lv2_add("${minimum_MANTISSA}" ${minimum_EXPONENT} "${product_mantissa}" ${product_exponent} sum)
        if(NOT quantum STREQUAL "")
            _varnock_lv2_round("${sum_MANTISSA}" ${sum_EXPONENT} ${quantum} sum)
        endif()
        _varnock_lv2_format("${sum_MANTISSA}" ${sum_EXPONENT} plain)

        string(APPEND result "${before}${lead}${plain}")
    endwhile()
    string(APPEND result "${rest}")

    set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# Rewrites every .ttl file of the bundle that describes parameters. A file
# already rewritten carries the marker and is left alone, so running this twice
# changes nothing.
function(varnock_lv2_rescale_scale_points bundle)
    file(GLOB descriptions "${bundle}/*.ttl")
    if(NOT descriptions)
        message(FATAL_ERROR "LV2 description: no .ttl files in ${bundle}")
    endif()

    foreach(description IN LISTS descriptions)
        file(READ "${description}" content)
        if(NOT content MATCHES "a lv2:Parameter")
            continue()
        endif()
        string(FIND "${content}" "${VARNOCK_LV2_DESCRIPTION_MARKER}" marker_at)
        if(marker_at EQUAL 0)
            continue()
        endif()

        # JUCE ends every statement with " .\n\n"; none of its labels holds a
        # blank line, so the blank lines separate one parameter from the next.
        set(output "${VARNOCK_LV2_DESCRIPTION_MARKER}\n")
        set(rest "${content}")
        while(NOT rest STREQUAL "")
            string(FIND "${rest}" "\n\n" end)
            if(end EQUAL -1)
                set(statement "${rest}")
                set(rest "")
            else()
                math(EXPR end "${end} + 2")
                string(SUBSTRING "${rest}" 0 ${end} statement)
                string(SUBSTRING "${rest}" ${end} -1 rest)
            endif()
            _varnock_lv2_exact_bounds("${statement}" statement)
            _varnock_lv2_rescale_statement("${statement}" statement)
            string(APPEND output "${statement}")
        endwhile()

        file(WRITE "${description}" "${output}")
    endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE OR NOT TARGET Varnock_LV2)
    return()
endif()

set(varnock_lv2_rescale_script "${CMAKE_CURRENT_LIST_DIR}/RescaleLv2ScalePoints.cmake")

add_custom_command(TARGET Varnock_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
            "-DVARNOCK_LV2_BUNDLE=$<TARGET_FILE_DIR:Varnock_LV2>"
            -P "${varnock_lv2_rescale_script}"
    COMMENT "Putting the LV2 scale points into each parameter's own range"
    VERBATIM)

# A change to the rewriting relinks the plug-in, which writes and rewrites the
# description again.
set_property(TARGET Varnock_LV2 APPEND PROPERTY LINK_DEPENDS
    "${CMAKE_CURRENT_LIST_FILE}" "${varnock_lv2_rescale_script}")
