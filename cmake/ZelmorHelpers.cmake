# Adds every named subfolder of BASE that holds a CMakeLists.txt.
function(zelmor_add_subdirs_in base)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${base}/${dir}/CMakeLists.txt)
      add_subdirectory(${base}/${dir})
    endif()
  endforeach()
endfunction()

# Adds every subfolder of BASE that holds a CMakeLists.txt (tests/ and bench/ keep one folder
# per subsystem).
function(zelmor_add_all_subdirs base)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${base} ${base}/*)
  list(SORT children)
  foreach(dir IN LISTS children)
    if(IS_DIRECTORY ${base}/${dir} AND EXISTS ${base}/${dir}/CMakeLists.txt)
      add_subdirectory(${base}/${dir})
    endif()
  endforeach()
endfunction()
