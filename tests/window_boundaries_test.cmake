# The other windows reach the main window only through its small interface
# (main_window/catalogue_window.h): no source outside the main window's own
# folder includes the main window's class or one of its panels, except the
# program's start (app/main.cpp, app/forms.cpp), which makes the windows.
# Run with -DSOURCE=<source folder>.
cmake_minimum_required(VERSION 3.25)

set(panel_headers mainform book_list_panel category_panel view_book_panel book_list)
list(JOIN panel_headers "|" alternatives)
file(GLOB_RECURSE sources "${SOURCE}/catalogue/*.cpp" "${SOURCE}/catalogue/*.h" "${SOURCE}/restore_tool/*.cpp"
     "${SOURCE}/restore_tool/*.h")
set(offenders "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH relative "${SOURCE}" "${source}")
  if(relative MATCHES "^catalogue/main_window/" OR relative STREQUAL "catalogue/app/main.cpp"
     OR relative STREQUAL "catalogue/app/forms.cpp")
    continue()
  endif()
  file(STRINGS "${source}" includes REGEX "#include \"main_window/(${alternatives})\\.h\"")
  foreach(line IN LISTS includes)
    list(APPEND offenders "${relative}: ${line}")
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "Windows that include the main window's own headers:\n  ${listed}")
endif()
list(LENGTH sources checked)
message(STATUS "${checked} sources checked")
