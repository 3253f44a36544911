# Compiler settings shared by every target.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(ZET_SANITIZE)
  set(_zet_san -fsanitize=address,undefined -fno-sanitize-recover=undefined
               -fno-omit-frame-pointer)
  add_compile_options(${_zet_san} -O1)
  add_link_options(${_zet_san})
endif()

# The environment every test runs in: sanitizer settings (leaks are failures;
# tests/lsan.supp names the memory of other libraries that lives to the end
# of the process) and a fixed locale.
set(ZET_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LC_ALL=C.UTF-8")
