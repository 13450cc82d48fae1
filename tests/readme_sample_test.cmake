# Runs the README's commands that give the sample catalogue a folder of its
# own, with this build in place of build/release and a scratch home folder,
# and looks at what lands there: both programs, the user guide that Help
# opens with every picture it shows, and the sample catalogue.
# Run with -DSOURCE=<source folder> -DBUILD=<build folder> -DWORK=<scratch folder>.
cmake_minimum_required(VERSION 3.25)

function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

# The first block of commands (lines indented by four blanks) below the
# heading; neither the build with its start of the program, which this build
# stands for, nor the start of the copied program.
file(STRINGS "${SOURCE}/README.md" readme)
set(in_section FALSE)
set(in_block FALSE)
set(commands "")
foreach(line IN LISTS readme)
  if(line MATCHES "^## ")
    if(line STREQUAL "## Trying the sample catalogue")
      set(in_section TRUE)
    elseif(in_section)
      break()
    endif()
  elseif(in_section AND line MATCHES "^    (.+)$")
    set(in_block TRUE)
    set(command "${CMAKE_MATCH_1}")
    if(NOT command MATCHES "tools/run\\.sh" AND NOT command MATCHES "^[^ ]*/tomekeep$")
      string(REPLACE "build/release/" "\"${BUILD}\"/" command "${command}")
      string(APPEND commands "${command}\n")
    endif()
  elseif(in_block)
    break()
  endif()
endforeach()
if(commands STREQUAL "")
  fail("README.md has no commands under \"## Trying the sample catalogue\"")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "HOME=${WORK}/home" bash -euo pipefail -c "${commands}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("the README's commands failed:\n${commands}\n${output}")
endif()

set(sample "${WORK}/home/tomekeep-sample")
foreach(file tomekeep vellixrdata vellix.mdb vellixhelp.html)
  if(NOT EXISTS "${sample}/${file}")
    fail("the README's commands leave no ${file} in ${sample}:\n${commands}")
  endif()
endforeach()
# Every picture the guide shows, where the guide looks for it.
file(READ "${sample}/vellixhelp.html" guide)
string(REGEX MATCHALL "src=\"[^\"]+\"" pictures "${guide}")
if(pictures STREQUAL "")
  fail("the guide shows no pictures")
endif()
foreach(picture IN LISTS pictures)
  string(REGEX REPLACE "^src=\"(.*)\"$" "\\1" picture "${picture}")
  if(NOT EXISTS "${sample}/${picture}")
    fail("the guide in ${sample} misses its picture ${picture}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
