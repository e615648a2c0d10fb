# Our own targets warn fully; ./dev and CI make those warnings errors (TOLVANER_WERROR), which a packager with a
# newer compiler, whose new warnings we have not seen yet, can leave off. Qt's and libjpeg's headers come in as
# system headers and never count.
option(TOLVANER_WERROR "Treat warnings in Tolvaner's own code as errors" OFF)
function(tolvaner_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${TOLVANER_WERROR}>:-Werror>)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

if(TOLVANER_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every test, fuzz replay and benchmark smoke runs with these (the variables do nothing without the sanitizers, and
# the programs that tests start inherit them): a refused allocation returns null as it does without ASan, so that
# the memory guards are what is tested, and a leak fails the run unless tests/lsan.supp names it as a library's.
set(TOLVANER_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
