# Installs the build into a fresh prefix twice, as a user upgrading would, and
# looks at what lands: both programs, the guide, the empty catalogue, the
# icon in every size and a launcher that the desktop accepts. The second install must
# replace a changed program and keep the catalogue byte for byte.
# Run with -DBUILD=<build folder> -DWORK=<scratch folder>.
cmake_minimum_required(VERSION 3.25)

function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

function(install_into prefix)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    fail("cmake --install failed:\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
# A blank in the prefix: the launcher must quote the program's path.
set(prefix "${WORK}/home dir/.local")
set(programs "${prefix}/share/tomekeep")
set(launcher "${prefix}/share/applications/tomekeep.desktop")

install_into("${prefix}")
foreach(file tomekeep vellixrdata vellix.mdb vellixhelp.html screenshots/main_window.png)
  if(NOT EXISTS "${programs}/${file}")
    fail("not installed: ${programs}/${file}")
  endif()
endforeach()
# The icon in every size the desktop asks for, each a picture of that size
# (a PNG's width and height are the 4-byte numbers at bytes 16 and 20).
foreach(size 16 22 24 32 48 64 128 256)
  set(icon "${prefix}/share/icons/hicolor/${size}x${size}/apps/tomekeep.png")
  if(NOT EXISTS "${icon}")
    fail("no ${size}x${size} icon")
  endif()
  file(READ "${icon}" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 32 16 dimensions)
  string(SUBSTRING "${dimensions}" 0 8 width_hex)
  string(SUBSTRING "${dimensions}" 8 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT header MATCHES "^89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    fail("the ${size}x${size} icon is not a ${size} by ${size} PNG: ${width} by ${height}")
  endif()
endforeach()
if(NOT EXISTS "${launcher}")
  fail("no launcher at ${launcher}")
endif()
file(STRINGS "${launcher}" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=\"${programs}/tomekeep\"")
  fail("the launcher starts ${exec}, not the installed program")
endif()
find_program(VALIDATE desktop-file-validate REQUIRED)
execute_process(COMMAND "${VALIDATE}" "${launcher}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  fail("desktop-file-validate:\n${output}")
endif()

# The user's books in the catalogue, an older program beside it.
file(APPEND "${programs}/vellix.mdb" "the user's books")
file(SHA256 "${programs}/vellix.mdb" catalogue_before)
file(WRITE "${programs}/tomekeep" "an older program")
file(SHA256 "${BUILD}/bin/tomekeep" built_program)

install_into("${prefix}")
file(SHA256 "${programs}/vellix.mdb" catalogue_after)
if(NOT catalogue_after STREQUAL catalogue_before)
  fail("the second install changed the catalogue")
endif()
file(SHA256 "${programs}/tomekeep" installed_program)
if(NOT installed_program STREQUAL built_program)
  fail("the second install did not replace the program")
endif()
file(REMOVE_RECURSE "${WORK}")
