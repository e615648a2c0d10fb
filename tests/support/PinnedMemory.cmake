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

# test_waiting_threads: WaitingThreads, with the link-time wrap of std::condition_variable::wait that it counts.
if(NOT TARGET test_waiting_threads)
  add_library(test_waiting_threads OBJECT
      ${CMAKE_CURRENT_LIST_DIR}/WaitingThreads.cpp ${CMAKE_CURRENT_LIST_DIR}/WaitingThreads.h)
  target_include_directories(test_waiting_threads PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_options(test_waiting_threads INTERFACE
      -Wl,--wrap=_ZNSt18condition_variable4waitERSt11unique_lockISt5mutexE)
  tolvaner_target_defaults(test_waiting_threads)
endif()

# test_decompression_starts: DecompressionStarts, with the link-time wrap of jpeg_start_decompress that it counts.
if(NOT TARGET test_decompression_starts)
  add_library(test_decompression_starts OBJECT
      ${CMAKE_CURRENT_LIST_DIR}/DecompressionStarts.cpp ${CMAKE_CURRENT_LIST_DIR}/DecompressionStarts.h)
  target_include_directories(test_decompression_starts PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(test_decompression_starts PUBLIC JPEG::JPEG)
  target_link_options(test_decompression_starts INTERFACE -Wl,--wrap=jpeg_start_decompress)
  tolvaner_target_defaults(test_decompression_starts)
endif()
