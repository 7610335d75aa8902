# Compresses a file while CMake configures the build, as Debian keeps manual pages and change
# logs: at the highest level and without the name and time stamp, so that the same text always
# compresses to the same bytes. Done at configure time rather than as a build step so that the
# compressed file can be installed before anything has been built; editing the source makes CMake
# configure again.
find_program(IRTOUCH_GZIP gzip REQUIRED)

function(irtouch_gzip_file source destination)
  get_filename_component(source ${source} ABSOLUTE)
  get_filename_component(directory ${destination} DIRECTORY)
  file(MAKE_DIRECTORY ${directory})
  execute_process(COMMAND ${IRTOUCH_GZIP} -9n -c ${source}
    OUTPUT_FILE ${destination}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${source}: ${result}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
