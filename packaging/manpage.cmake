# Writes a gzipped manual page from a program's own --help, so that the page cannot drift from
# the program. Run with cmake -P and these variables:
#   PROGRAM   the built program          NAME      its name (kolvena, kolvena-cli)
#   SUMMARY   the NAME section's line     VERSION   the program's version
#   COMMANDS  ON: also each command's help ("KOMANDA --help") for the commands the help lists
#   OUT       the .1.gz to write
cmake_minimum_required(VERSION 3.20)

function(run_help out)  # the remaining arguments go to the program
  execute_process(COMMAND ${PROGRAM} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} exited with ${rc}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Help text as roff kept line for line: backslashes escaped, a leading dot or quote guarded,
# minus signs written as roff minus so that options can be copied from the page.
function(roff_verbatim out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

run_help(help --help)
string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" name_roff "${NAME}")
set(page ".TH ${title} 1 \"\" \"${NAME} ${VERSION}\" \"Kolvena\"\n.SH NAME\n${name_roff} \\- ${SUMMARY}\n")
roff_verbatim(body "${help}")
string(APPEND page ".SH DESCRIPTION\n${body}")

if(COMMANDS)
  # The command lines of the help: two blanks, the command's name, a blank.
  string(REGEX MATCHALL "\n  [a-z][a-z-]* " lines "${help}")
  foreach(line ${lines})
    string(STRIP "${line}" cmd)
    run_help(cmd_help ${cmd} --help)
    roff_verbatim(body "${cmd_help}")
    string(APPEND page ".SH \"${NAME} ${cmd}\"\n${body}")
  endforeach()
endif()

get_filename_component(dir "${OUT}" DIRECTORY)
get_filename_component(base "${OUT}" NAME_WLE)
file(WRITE "${dir}/${base}" "${page}")
file(ARCHIVE_CREATE OUTPUT "${OUT}" PATHS "${dir}/${base}" FORMAT raw COMPRESSION GZip)
