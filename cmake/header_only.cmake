# holvane_header_only(<target> <folder> <header> <package>): <target> includes
# the header-only library whose headers live in <folder>/ of the system's
# include folder (found by <header> in it; Debian's <package> holds it). The
# cross-builds take the same headers, through a folder that holds <folder>/
# alone, so that no other header of this system comes with them.
function(holvane_header_only target folder header package)
  string(TOUPPER "HOLVANE_${folder}_ROOT" root)
  find_path(${root} ${folder}/${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${root})
    message(FATAL_ERROR "The headers of ${folder}/ are not found (Debian's package: ${package})")
  endif()
  set(only ${CMAKE_BINARY_DIR}/${folder}-headers)
  file(MAKE_DIRECTORY ${only})
  file(CREATE_LINK ${${root}}/${folder} ${only}/${folder} SYMBOLIC)
  target_include_directories(${target} SYSTEM PRIVATE ${only})
endfunction()
