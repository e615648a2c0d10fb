# test_memory_pin: PinnedMemory, with the link-time wrap of the system's memory figure that it needs, as objects, so that
# every target that links it has the wrapper the wrap asks for. Included by the tests
# and by the fuzz targets, whichever is configured first.
if(NOT TARGET test_memory_pin)
  add_library(test_memory_pin OBJECT
      ${CMAKE_CURRENT_LIST_DIR}/PinnedMemory.cpp ${CMAKE_CURRENT_LIST_DIR}/PinnedMemory.h)
  target_include_directories(test_memory_pin PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(test_memory_pin PUBLIC memory)
  target_link_options(test_memory_pin INTERFACE -Wl,--wrap=_Z17SystemMemoryBytesv)
  tolvaner_target_defaults(test_memory_pin)
endif()
