# cmake -DPAGES=<built pages, ;-separated> -DBUILD=<build tree> -DOUT=<scratch folder>
#       -P CheckManPages.cmake
# Each page (and its .gz) exists, groff renders it with every warning on and man(1)
# formats it, both without a word on standard error, and each option that the program's
# --help names appears in the page (a program's page; a file's has none).
if(PAGES STREQUAL "")
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "the manual pages were not built: scdoc is missing (bash scripts/install-deps.sh)")
  endif()
  message("SKIP: the manual pages were not built (scdoc is missing)")
  return()
endif()
foreach(tool groff man)
  find_program(${tool}_exe ${tool})
  if(NOT ${tool}_exe)
    message(FATAL_ERROR "${tool} is not installed (bash scripts/install-deps.sh)")
  endif()
endforeach()

# The options a --help text names: words starting with - or -- after a blank or a bracket.
function(help_options program out)
  execute_process(COMMAND ${program} --help RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${program} --help: ${rc}")
  endif()
  # Brackets first become blanks: a list element holding one would not split.
  string(REGEX REPLACE "[][()|]" " " o "${o}${e}")
  string(REGEX MATCHALL "[ \n]--?[a-z][a-z-]*" words "${o}")
  set(opts)
  foreach(w ${words})
    string(REGEX REPLACE "^[^-]+" "" w "${w}")
    list(APPEND opts ${w})
  endforeach()
  list(REMOVE_DUPLICATES opts)
  set(${out} ${opts} PARENT_SCOPE)
endfunction()

set(program_dlp-transcontrol ${BUILD}/dlp-transcontrol)
set(program_dlp-extract ${BUILD}/dlp-extract)
set(program_dlpctl ${BUILD}/dlpctl)

foreach(page ${PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "\\.[0-9]$" "" program ${name})
  foreach(f ${page} ${page}.gz)
    if(NOT EXISTS ${f})
      message(SEND_ERROR "${f} was not built")
    endif()
  endforeach()

  # Plain text (no bold or underline by overstriking), on a wide line so that no option
  # is hyphenated at a line end.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
                          ${groff_exe} -man -Tutf8 -ww -P-cbou -rLL=4000n ${page}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(SEND_ERROR "groff -man -ww ${name}: status ${rc}\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
                          ${man_exe} --warnings -l ${page}.gz
                  RESULT_VARIABLE rc OUTPUT_VARIABLE shown ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT shown MATCHES "NAME")
    message(SEND_ERROR "man -l ${name}.gz: status ${rc}\n${err}")
  endif()

  # groff prints a minus as U+2212 in some places and a hyphen as U+2010: read both as "-".
  string(REPLACE "−" "-" text "${text}")
  string(REPLACE "‐" "-" text "${text}")
  # A page of a file (section 5) has no program whose options it would name.
  if(NOT DEFINED program_${program})
    continue()
  endif()
  help_options(${program_${program}} opts)
  if("${opts}" STREQUAL "")
    message(SEND_ERROR "${program} --help named no option")
  endif()
  foreach(o ${opts})
    string(FIND "${text}" "${o}" at)
    if(at LESS 0)
      message(SEND_ERROR "${name} does not mention ${o}, which ${program} --help names")
    endif()
  endforeach()
endforeach()
