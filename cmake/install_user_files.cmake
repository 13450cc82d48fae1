# Run by `cmake --install`, after the programs and the guide are in place:
# lays the empty catalogue when none is there and writes the desktop launcher.
# Expects TOMEKEEP_MAKE_CATALOGUE, TOMEKEEP_DESKTOP_TEMPLATE and
# TOMEKEEP_PROGRAM_DIR (relative to the prefix).
set(_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_programs "${_root}/${TOMEKEEP_PROGRAM_DIR}")

# The catalogue holds the user's books: an existing one, whatever it holds, is
# never touched, not even opened.
if(EXISTS "${_programs}/vellix.mdb" OR IS_SYMLINK "${_programs}/vellix.mdb")
  message(STATUS "Kept: ${_programs}/vellix.mdb")
else()
  message(STATUS "Installing: ${_programs}/vellix.mdb (an empty catalogue)")
  execute_process(
    COMMAND "${TOMEKEEP_MAKE_CATALOGUE}" --empty "${_programs}/vellix.mdb" --if-missing
    RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Could not write an empty catalogue to ${_programs}/vellix.mdb")
  endif()
endif()

# The launcher names the program by its absolute path, quoted as the desktop
# entry format asks (inside quotes: \ " ` $ escaped; in the file, \ doubled;
# % as %%).
set(_exec "${CMAKE_INSTALL_PREFIX}/${TOMEKEEP_PROGRAM_DIR}/tomekeep")
string(REPLACE "\\" "\\\\\\\\" _exec "${_exec}")
string(REPLACE "\"" "\\\\\"" _exec "${_exec}")
string(REPLACE "`" "\\\\`" _exec "${_exec}")
string(REPLACE "$" "\\\\$" _exec "${_exec}")
string(REPLACE "%" "%%" _exec "${_exec}")
set(TOMEKEEP_DESKTOP_EXEC "\"${_exec}\"")
set(_launcher "${_root}/share/applications/tomekeep.desktop")
message(STATUS "Installing: ${_launcher}")
configure_file("${TOMEKEEP_DESKTOP_TEMPLATE}" "${_launcher}" @ONLY)
