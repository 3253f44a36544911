// Fontconfig keeps caches for the life of the process that Qt never frees;
// LeakSanitizer would report them at exit. Only those are suppressed: a leak
// of our own still fails the tests.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
